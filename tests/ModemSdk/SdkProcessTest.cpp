// The SDK's own start sequence, SMS listing and USSD against the HttpModem
// program (a real process on loopback), in both back-ends.
#include "SdkTestRoot.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ModemSdk.h"

extern "C" {
#include "sdk_ussd.h"
}

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

std::mutex g_mutex;
std::vector<std::string> g_answers; // the texts of the USSD events

void onUssd(uint32_t enableResponse, uint32_t dataLen, const char *pData, uint32_t dcs)
{
    (void)enableResponse, (void)dcs;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers.emplace_back(pData, strnlen(pData, dataLen));
}

std::u16string text(const DV_WCHAR *t)
{
    std::u16string s;
    while (*t)
        s.push_back(static_cast<char16_t>(*t++));
    return s;
}

class SdkAgainstTheModemProgram : public ::testing::TestWithParam<bool>
{
protected:
    pid_t pid_ = -1;
    std::string url_;

    // A fresh program per case: the cases change its messages.
    void startProgram()
    {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            execl(HTTPMODEM_PROGRAM, "HttpModem", "--ussd", "*100#=Balance: 7.50", nullptr);
            _exit(127);
        }
        close(out[1]);
        FILE *f = fdopen(out[0], "r");
        char line[256] = "";
        ASSERT_NE(fgets(line, sizeof line, f), nullptr);
        fclose(f);
        url_ = line;
        url_.erase(url_.find_last_not_of('\n') + 1);
    }
    void SetUp() override
    {
        startProgram();
        // The settings point the SDK at the program; the adapter table names the modem.
        SdkTest::writeFile(SdkTest::vendorDir() + "config.ini",
            "[HTTPSERVER]\nSERVER_URL=" + url_ + "\n[FEATURE]\nWriteLog=1\n" + (GetParam() ? "SdkType=2\n" : ""));
        sdk_ussd_period_ms = 5;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_answers.clear();
    }
    void TearDown() override
    {
        DV_UninitUssdService();
        DV_UninitSmsService();
        DV_CloseDevice();
        DV_SdkDetach();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
};

TEST_P(SdkAgainstTheModemProgram, StartListMessagesAndAskUssd)
{
    ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_SetUSSDEventCallback(onUssd), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_OpenDevice("RNDIS"), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_StartDevice(), MSDK_ERROR_SUCCESS);

    ASSERT_EQ(DV_InitSmsService(), MSDK_ERROR_SUCCESS);
    uint32_t list[16], size = 16;
    ASSERT_EQ(DV_GetSMSIndexList(1, &size, list), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(size, 2u);
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < size; ++i) {
        auto rec = std::make_unique<DV_SmsMessage>();
        memset(rec.get(), 0, sizeof *rec);
        uint32_t status = 9, format = 0;
        ASSERT_EQ(DV_GetSMS_Http(1, list[i], &status, &format, rec.get()), MSDK_ERROR_SUCCESS);
        texts.push_back(text(rec->text));
        EXPECT_EQ(rec->year, 2014u);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Your balance is 10.00"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Welcome to the loopback modem"), texts.end());

    ASSERT_EQ(DV_InitUssdService(), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_USSDSendResponse(5, "*100#", 0), MSDK_ERROR_SUCCESS);
    ASSERT_TRUE(SdkTest::waitFor([] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return !g_answers.empty();
    }));
    std::lock_guard<std::mutex> lock(g_mutex);
    char hex[128];
    sdk_ussd_encode_text("Balance: 7.50", hex, sizeof hex);
    EXPECT_EQ(g_answers.at(0), hex);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SdkAgainstTheModemProgram, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &param) { return std::string(param.param ? "Webform" : "Xml"); });

} // namespace
