// The loopback modem web interface: its pages, replies and knobs, in process and
// as a program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "HttpModem.h"
#include "lunetra_adapter_table.h"
#include "lunetra_paths.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using Lunetra::Simulators::HttpModem;

namespace {

size_t collect(char *data, size_t size, size_t n, void *ud)
{
    static_cast<std::string *>(ud)->append(data, size * n);
    return size * n;
}

// POSTs body to url; returns the curl result and fills reply.
CURLcode post(const std::string &url, const std::string &body, std::string &reply)
{
    CURL *h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    return rc;
}

TEST(HttpModem, ListensOnLoopbackOnly)
{
    HttpModem m;
    EXPECT_FALSE(m.start("0.0.0.0", 0));
    EXPECT_FALSE(m.start("192.0.2.1", 0));
    EXPECT_FALSE(m.start("localhost", 0));
    ASSERT_TRUE(m.start("127.0.0.2", 0));
    EXPECT_NE(m.port(), 0);
    EXPECT_EQ(m.baseUrl(), "http://127.0.0.2:" + std::to_string(m.port()));
}

TEST(HttpModem, AnswersTheWebformAndXmlPages)
{
    HttpModem m;
    ASSERT_TRUE(m.start());
    m.setText("imei", "35\"1");
    m.setNumber("signalbar", 4);
    std::string reply;
    ASSERT_EQ(post(m.baseUrl() + "/webform/webform_get_cmd_process",
                   "cmd=imei,unknown,signalbar&multi_data=1", reply), CURLE_OK);
    EXPECT_EQ(reply, R"({"imei":"35\"1","signalbar":4})");

    reply.clear();
    ASSERT_EQ(post(m.baseUrl() + "/webform/webform_set_cmd_process", "webformId=A&x=1", reply), CURLE_OK);
    EXPECT_EQ(reply, R"({"result":"success"})");
    m.setCommandResult("A", "failure");
    reply.clear();
    ASSERT_EQ(post(m.baseUrl() + "/webform/webform_set_cmd_process", "webformId=A&x=%26", reply), CURLE_OK);
    EXPECT_EQ(reply, R"({"result":"failure"})");
    EXPECT_EQ(m.requests().back().form.at("x"), "&");

    reply.clear();
    ASSERT_EQ(post(m.baseUrl() + "/api/client/post",
                   "<?xml version=\"1.0\"?>\n<DeviceRequest><SIM><Request><EnterPIN><PIN>1</PIN>"
                   "</EnterPIN></Request></SIM></DeviceRequest>", reply), CURLE_OK);
    EXPECT_NE(reply.find("<SIM><Response><EnterPIN></EnterPIN></Response></SIM>"), std::string::npos);
    EXPECT_NE(reply.find("<Error><ErrorCode>0</ErrorCode></Error>"), std::string::npos);
    m.setXmlReply("SIM", "EnterPIN", "<R/>");
    reply.clear();
    ASSERT_EQ(post(m.baseUrl(), "<DeviceRequest><SIM><Request><EnterPIN/></Request></SIM></DeviceRequest>", reply),
              CURLE_OK);
    EXPECT_EQ(reply, "<R/>");
    EXPECT_EQ(m.requestCount(), 5u);
}

TEST(HttpModem, KnobsForFaultyDevices)
{
    HttpModem m;
    ASSERT_TRUE(m.start());
    std::string reply;
    m.setDropConnections(true);
    EXPECT_NE(post(m.baseUrl() + "/webform/webform_set_cmd_process", "webformId=A", reply), CURLE_OK);
    m.setDropConnections(false);
    m.setEmptyReplies(true);
    EXPECT_EQ(post(m.baseUrl() + "/webform/webform_set_cmd_process", "webformId=A", reply), CURLE_OK);
    EXPECT_EQ(reply, "");
    m.setEmptyReplies(false);
    m.setRawReply("garbage");
    EXPECT_EQ(post(m.baseUrl() + "/x", "a", reply), CURLE_OK);
    EXPECT_EQ(reply, "garbage");
    EXPECT_TRUE(m.waitForRequests(3, 1000));
    EXPECT_FALSE(m.waitForRequests(4, 50));
}

TEST(HttpModem, StopsWhileARequestWaitsOnItsDelay)
{
    HttpModem m;
    ASSERT_TRUE(m.start());
    m.setDelayMs(60000);
    std::string reply;
    CURLcode rc = CURLE_OK;
    std::thread client([&] { rc = post(m.baseUrl() + "/a", "x", reply); });
    ASSERT_TRUE(m.waitForRequests(1, 20000));
    m.stop();
    client.join();
    EXPECT_NE(rc, CURLE_OK);
}

TEST(HttpModem, RunsAsAProgram)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execl(HTTPMODEM_PROGRAM, "HttpModem", "--text", "imei=42", "--result", "B=fail", nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE *f = fdopen(out[0], "r");
    char line[256] = "";
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    std::string url(line);
    url.erase(url.find_last_not_of("\n") + 1);
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
    std::string reply;
    ASSERT_EQ(post(url + "/webform/webform_get_cmd_process", "cmd=imei", reply), CURLE_OK);
    EXPECT_EQ(reply, R"({"imei":"42"})");
    reply.clear();
    ASSERT_EQ(post(url + "/webform/webform_set_cmd_process", "webformId=B", reply), CURLE_OK);
    EXPECT_EQ(reply, R"({"result":"fail"})");
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(f);
}

// With --register the program lists its adapter in the simulated adapter table while it runs,
// beside the adapters already there, and takes it out when it ends.
TEST(HttpModem, RegistersItsAdapterWhileRunning)
{
    char root[] = "/tmp/httpmodem-root-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    lunetra_set_root(root);
    auto table = std::make_unique<lunetra_adapter_table>();
    lunetra_adapter_table_init(table.get());
    table->adapter_count = 1;
    std::snprintf(table->adapters[0].description, sizeof table->adapters[0].description, "Wi-Fi");
    ASSERT_EQ(lunetra_adapter_table_write(table.get()), 0);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        setenv("LUNETRA_ROOT", root, 1);
        execl(HTTPMODEM_PROGRAM, "HttpModem", "--address", "127.0.0.2", "--register", nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE *f = fdopen(out[0], "r");
    char line[256] = "";
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    ASSERT_EQ(lunetra_adapter_table_read(table.get()), 1);
    ASSERT_EQ(table->adapter_count, 2);
    EXPECT_STREQ(table->adapters[0].description, "Wi-Fi");
    EXPECT_STREQ(table->adapters[1].hardware_id, "USB\\VID_F9D2&PID_1403&MI_00");
    EXPECT_STREQ(table->adapters[1].gateway, "127.0.0.2");

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(f);
    ASSERT_EQ(lunetra_adapter_table_read(table.get()), 1);
    ASSERT_EQ(table->adapter_count, 1);
    EXPECT_STREQ(table->adapters[0].description, "Wi-Fi");
    lunetra_set_root(nullptr);
    std::system((std::string("rm -rf '") + root + "'").c_str());
}

} // namespace
