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

#include <expat.h>

#include <fstream>
#include <sstream>

#include "HttpModem.h"
#include "lunetra_adapter_table.h"
#include "lunetra_paths.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using Lunetra::Simulators::HttpModem;

namespace {

// libcurl may deliver one body in several pieces, so this appends, and callers clear the string
// between requests. Returning anything but the full byte count would make curl abort the transfer.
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
    // curl keeps this pointer without copying the text, so body must outlive the transfer. Setting
    // it also turns the request into a POST.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
    // Keeps proxy settings in the environment from diverting loopback requests.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    return rc;
}

TEST(HttpModem, ListensOnLoopbackOnly)
{
    HttpModem m;
    // The wildcard address, an outside address and even a host name are refused; a literal 127.x
    // address is taken. Port 0 lets the system pick a free port, which port() then reports.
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
    ASSERT_EQ(post(m.baseUrl() + "/webform/webform_get_cmd_process", "cmd=imei,unknown,signalbar&multi_data=1", reply),
        CURLE_OK);
    // The name that was never set is left out, the quote inside the text is escaped, and the
    // number stands without quotes.
    EXPECT_EQ(reply, R"({"imei":"35\"1","signalbar":4})");

    reply.clear();
    ASSERT_EQ(post(m.baseUrl() + "/webform/webform_set_cmd_process", "webformId=A&x=1", reply), CURLE_OK);
    EXPECT_EQ(reply, R"({"result":"success"})");
    m.setCommandResult("A", "failure");
    reply.clear();
    ASSERT_EQ(post(m.baseUrl() + "/webform/webform_set_cmd_process", "webformId=A&x=%26", reply), CURLE_OK);
    EXPECT_EQ(reply, R"({"result":"failure"})");
    // The form is split at "&" before its values are decoded, so "%26" arrives as a literal "&"
    // inside x.
    EXPECT_EQ(m.requests().back().form.at("x"), "&");

    reply.clear();
    ASSERT_EQ(post(m.baseUrl() + "/api/client/post",
                  "<?xml version=\"1.0\"?>\n<DeviceRequest><SIM><Request><EnterPIN><PIN>1</PIN>"
                  "</EnterPIN></Request></SIM></DeviceRequest>",
                  reply),
        CURLE_OK);
    EXPECT_NE(reply.find("<SIM><Response><EnterPIN></EnterPIN></Response></SIM>"), std::string::npos);
    EXPECT_NE(reply.find("<Error><ErrorCode>0</ErrorCode></Error>"), std::string::npos);
    // The reply is keyed by object and request name and replaces the whole document, not just the
    // inner element. The next post goes to the bare base URL, so XML requests do not depend on the
    // path.
    m.setXmlReply("SIM", "EnterPIN", "<R/>");
    reply.clear();
    ASSERT_EQ(
        post(m.baseUrl(), "<DeviceRequest><SIM><Request><EnterPIN/></Request></SIM></DeviceRequest>", reply), CURLE_OK);
    EXPECT_EQ(reply, "<R/>");
    EXPECT_EQ(m.requestCount(), 5u);
}

TEST(HttpModem, KnobsForFaultyDevices)
{
    HttpModem m;
    ASSERT_TRUE(m.start());
    std::string reply;
    m.setDropConnections(true);
    // The dropped request fails for the client but still counts in the log. Neither it nor the
    // empty reply adds to the string, which is why this case never clears it.
    EXPECT_NE(post(m.baseUrl() + "/webform/webform_set_cmd_process", "webformId=A", reply), CURLE_OK);
    m.setDropConnections(false);
    m.setEmptyReplies(true);
    EXPECT_EQ(post(m.baseUrl() + "/webform/webform_set_cmd_process", "webformId=A", reply), CURLE_OK);
    EXPECT_EQ(reply, "");
    m.setEmptyReplies(false);
    m.setRawReply("garbage");
    EXPECT_EQ(post(m.baseUrl() + "/x", "a", reply), CURLE_OK);
    EXPECT_EQ(reply, "garbage");
    // Three posts were made: dropped, empty and raw. No fourth comes, so the second wait runs out
    // its 50 ms and returns false.
    EXPECT_TRUE(m.waitForRequests(3, 1000));
    EXPECT_FALSE(m.waitForRequests(4, 50));
}

TEST(HttpModem, StopsWhileARequestWaitsOnItsDelay)
{
    HttpModem m;
    ASSERT_TRUE(m.start());
    // Far longer than the case should take, so the request is still held when stop() is called.
    m.setDelayMs(60000);
    std::string reply;
    CURLcode rc = CURLE_OK;
    std::thread client([&] { rc = post(m.baseUrl() + "/a", "x", reply); });
    // A request is counted before its delay ends, so this returns while the client is still
    // waiting for its answer.
    ASSERT_TRUE(m.waitForRequests(1, 20000));
    m.stop();
    // The client thread writes rc and reply by reference, so it must end before rc is read.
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
        // Reached only if exec fails. _exit leaves the forked copy of the test program without
        // running its exit handlers or the remaining tests.
        _exit(127);
    }
    // With the parent's write end open, fgets would never see end of file if the program died
    // without printing, and the case would hang.
    close(out[1]);
    FILE *f = fdopen(out[0], "r");
    char line[256] = "";
    // The first line printed is the base URL. It doubles as the ready signal, since the posts
    // follow with no further wait.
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
    // A process killed by the signal would not count as exited, so the program has to catch
    // SIGTERM and end by itself with code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(f);
}

TEST(HttpModem, KeepsABoundedRequestLog)
{
    HttpModem m;
    ASSERT_TRUE(m.start());
    EXPECT_EQ(HttpModem::kDefaultLogLimit, 1000u);
    m.setRequestLogLimit(5);
    std::string reply;
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(post(m.baseUrl() + "/webform/webform_get_cmd_process", "cmd=k" + std::to_string(i), reply), CURLE_OK);
    auto kept = m.requests();
    ASSERT_EQ(kept.size(), 5u);
    // Twelve posts, k0 to k11, against a limit of 5: the oldest seven are dropped and k7 to k11
    // stay.
    EXPECT_EQ(kept.front().body, "cmd=k7");
    EXPECT_EQ(kept.back().body, "cmd=k11");
    EXPECT_EQ(m.requestCount(), 12u) << "the count goes on";
    // The wait goes by the running count, not by the five entries kept. Clearing the log resets
    // that count too.
    EXPECT_TRUE(m.waitForRequests(12, 1000));
    m.clearRequests();
    EXPECT_EQ(m.requestCount(), 0u);
}

bool wellFormedXml(const std::string &text)
{
    XML_Parser p = XML_ParserCreate("UTF-8");
    // The last argument marks the text as complete, so a truncated or empty document is an error
    // as well.
    bool ok = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
}

std::string get(const std::string &url)
{
    std::string reply;
    CURL *h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
    curl_easy_cleanup(h);
    return reply;
}

TEST(HttpModem, RequestWithoutAnXmlObjectGetsAWellFormedError)
{
    HttpModem m;
    ASSERT_TRUE(m.start());
    std::string reply = get(m.baseUrl() + "/");
    EXPECT_TRUE(wellFormedXml(reply)) << reply;
    EXPECT_NE(reply.find("<Error><ErrorCode>"), std::string::npos) << reply;
    // In turn: no body, no XML, no object inside the request, and an object without a request.
    for (const char *body :
        {"", "garbage", "<DeviceRequest></DeviceRequest>", "<DeviceRequest><SIM></SIM></DeviceRequest>"}) {
        reply.clear();
        ASSERT_EQ(post(m.baseUrl() + "/api/client/post", body, reply), CURLE_OK);
        EXPECT_TRUE(wellFormedXml(reply)) << body << " -> " << reply;
    }
}

// Runs the program with args; its exit code, standard output and standard error.
struct ProgramRun
{
    // The exit code, or -1 when the program was ended by a signal.
    int code;
    std::string out, err;
};

ProgramRun runProgram(const std::vector<std::string> &args)
{
    // mkstemp writes the real names into these arrays, and they are needed again for reading and
    // unlinking. With files instead of pipes the parent can wait for the exit first, as the
    // program cannot block on a full pipe.
    char outTmpl[] = "/tmp/httpmodem-out-XXXXXX", errTmpl[] = "/tmp/httpmodem-err-XXXXXX";
    int out = mkstemp(outTmpl), err = mkstemp(errTmpl);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char *> argv{const_cast<char *>("HttpModem")};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execv needs the closing null. The pointers before it lead into args, which stays alive
        // until the call.
        argv.push_back(nullptr);
        execv(HTTPMODEM_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Opens the file anew by its path: the descriptors from mkstemp share their offset with the
    // child and would stand at the end of what it wrote.
    auto slurp = [](const char *path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    ProgramRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outTmpl), slurp(errTmpl)};
    close(out);
    close(err);
    unlink(outTmpl);
    unlink(errTmpl);
    return r;
}

TEST(HttpModem, ProgramHelpAndUnknownOptions)
{
    ProgramRun help = runProgram({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: HttpModem", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--log"), std::string::npos);
    ProgramRun bad = runProgram({"--bogus"});
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("unknown option --bogus"), std::string::npos) << bad.err;
    ProgramRun missing = runProgram({"--port"});
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.err.find("--port needs a value"), std::string::npos) << missing.err;
}

TEST(HttpModem, ProgramServesAReadyModemAndLogsItsRequests)
{
    char logTmpl[] = "/tmp/httpmodem-log-XXXXXX";
    int logFd = mkstemp(logTmpl);
    close(logFd);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execl(HTTPMODEM_PROGRAM, "HttpModem", "--log", logTmpl, "--sms", "+1555=Hello", nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE *f = fdopen(out[0], "r");
    char line[256] = "";
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    std::string url(line);
    url.erase(url.find_last_not_of("\n") + 1);

    std::string reply;
    ASSERT_EQ(post(url + "/webform/webform_get_cmd_process", "cmd=modem_main_state,pin_status&multi_data=1", reply),
        CURLE_OK);
    // None of these values was given on the command line: the program starts as an initialised
    // modem.
    EXPECT_EQ(reply, R"({"modem_main_state":"modem_init_complete","pin_status":0})");
    // Device memory's inbox a page at a time, newest first.
    reply.clear();
    ASSERT_EQ(post(url + "/webform/webform_get_cmd_process",
                  "cmd=sms_data_total&page=0&data_per_page=2&mem_store=1&tags=12", reply),
        CURLE_OK);
    // The message from --sms has id 3, so it is the newest and leads the page of two, while id 1
    // falls to the next. Content is four hex digits per UTF-16 unit: 0048 is "H", 0065 is "e".
    EXPECT_NE(reply.find(R"("id":"3","number":"+1555","content":"00480065006C006C006F")"), std::string::npos) << reply;
    EXPECT_EQ(reply.find(R"("id":"1")"), std::string::npos) << "on the next page";
    reply.clear();
    ASSERT_EQ(post(url + "/webform/webform_set_cmd_process", "webformId=ENTER_PIN&PinNumber=1234", reply), CURLE_OK);
    reply.clear();
    ASSERT_EQ(post(url,
                  "<DeviceRequest><SMS><Request><Page StorePlace=\"Device\" Folder=\"Inbox\"/>"
                  "</Request></SMS></DeviceRequest>",
                  reply),
        CURLE_OK);
    EXPECT_TRUE(wellFormedXml(reply)) << reply;
    // The XML page shows the same message under the same id, but with its content as plain text.
    EXPECT_NE(reply.find("<SmsMessage id=\"3\"><Status>Unread</Status><Content>Hello</Content>"), std::string::npos)
        << reply;

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(f);
    // Read after the program has ended, so that all its lines are in the file.
    std::ifstream log(logTmpl);
    std::vector<std::string> lines;
    for (std::string l; std::getline(log, l);)
        lines.push_back(l);
    unlink(logTmpl);
    // One line for each of the four posts, in order: method, path and, for the webform ones
    // checked here, the body. The PIN "1234" sent in the third is logged as "***".
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "POST /webform/webform_get_cmd_process cmd=modem_main_state,pin_status&multi_data=1");
    EXPECT_EQ(lines[2], "POST /webform/webform_set_cmd_process webformId=ENTER_PIN&PinNumber=***");
}

// With --register the program lists its adapter in the simulated adapter table while it runs,
// beside the adapters already there, and takes it out when it ends.
TEST(HttpModem, RegistersItsAdapterWhileRunning)
{
    char root[] = "/tmp/httpmodem-root-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    // Points this process at the temporary root. The child gets the same folder through
    // LUNETRA_ROOT, so both work on one adapter table.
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
    // The adapter is already listed when the URL line appears, so reading that line first is what
    // makes this check reliable.
    ASSERT_EQ(lunetra_adapter_table_read(table.get()), 1);
    ASSERT_EQ(table->adapter_count, 2);
    EXPECT_STREQ(table->adapters[0].description, "Wi-Fi");
    EXPECT_STREQ(table->adapters[1].hardware_id, "USB\\VID_F9D2&PID_1403&MI_00");
    // The gateway is the address given with --address, and the new entry follows the one already
    // there.
    EXPECT_STREQ(table->adapters[1].gateway, "127.0.0.2");

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fclose(f);
    // The entry is removed on the way out, so the table is read again only after waitpid has seen
    // the program end.
    ASSERT_EQ(lunetra_adapter_table_read(table.get()), 1);
    ASSERT_EQ(table->adapter_count, 1);
    EXPECT_STREQ(table->adapters[0].description, "Wi-Fi");
    // Cleared before the folder is deleted, so that later cases in this process do not work on a
    // root that is gone.
    lunetra_set_root(nullptr);
    std::system((std::string("rm -rf '") + root + "'").c_str());
}

} // namespace
