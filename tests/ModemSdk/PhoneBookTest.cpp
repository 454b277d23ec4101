// Phone book of the SDK against the loopback modem.
#include "FamilyTestSupport.h"

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include "sdk_core.h"
}

using FamilyTest::Request;
using SdkTest::modem;

namespace {

// Drives the SDK's phone book calls against the loopback modem, with FakePbm as the source of the
// modem's answers. The fixture installs a fresh fake for each test, attaches the SDK and sets the
// state by hand, since no device is opened here. A test then scripts the fake's queues or texts,
// makes the DV_ calls and checks three things: the result codes, the number of counted pauses, and
// the forms that reached the modem. The modem and the SDK state outlive a test, so TearDown puts
// both back.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

// Phone book side of a device: readings of the flags come from queues.
struct FakePbm
{
    std::mutex m;
    // By default the phone book is ready at the first reading, so a test that does not care about
    // loading starts the service without scripting anything.
    std::deque<std::string> init = {"{\"pbm_init_flag\":0,\"pbm_load_complete\":0}"};
    std::deque<std::string> write = {"{\"pbm_write_flag\":0}"};
    // The text has to end in its closing brace, as a test inserts a further field just before the
    // last character.
    std::string sim = "{\"pbm_sim_type\":1,\"pbm_sim_max_record_num\":250,"
                      "\"pbm_sim_used_record_num\":3,\"pbm_sim_max_name_len\":14,"
                      "\"pbm_sim_max_number_len\":20}";
    std::string device = "{\"pbm_dev_max_record_num\":500,\"pbm_dev_used_record_num\":9}";
    std::string data = "{}";

    // Hands out the readings in order but keeps the last one, which then repeats for every later
    // poll: 1, 1, 0 reads as 1, 1, 0, 0 and so on. A queue with one entry is therefore a flag that
    // is stuck. The queue must not be empty, since front() needs an element.
    static std::string next(std::deque<std::string> &q)
    {
        std::string v = q.front();
        if (q.size() > 1)
            q.pop_front();
        return v;
    }
    // Chooses the answer by the exact text of cmd, so a list of names in another order would not
    // match. A set request carries webformId instead of cmd and ends at the empty text.
    std::string answer(const Request &r)
    {
        // next() changes the queues, so the lock is held until the whole answer is made.
        std::lock_guard<std::mutex> lock(m);
        // A field that is absent reads as empty text, where a plain at() would throw.
        auto f = [&](const char *k) { return r.form.count(k) ? r.form.at(k) : std::string(); };
        std::string cmd = f("cmd");
        if (cmd == "pbm_init_flag,pbm_load_complete")
            return next(init);
        if (cmd == "pbm_write_flag")
            return next(write);
        if (cmd == "pbm_capacity_info")
            return f("pbm_location") == "pbm_sim" ? sim : device;
        if (cmd == "pbm_data_total")
            return data;
        if (cmd == "pbm_cur_index")
            return "{\"pbm_cur_index\":\"31\"}";
        return "";
    }
};

class SdkPhoneBook : public ::testing::Test
{
protected:
    // Shared with the handler that install() sets up, so a test can change the readings while the
    // modem is using them.
    std::shared_ptr<FakePbm> dev = std::make_shared<FakePbm>();

    void SetUp() override
    {
        FamilyTest::install(dev);
        SdkTest::writeConfig("WriteLog=1\n"); // the phone book speaks webform whatever the selector
        sdk_set_state(SDK_STATE_DETACHED);
        ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
        sdk_set_state(SDK_STATE_SIM_READY);
    }
    // Goes back to SIM_READY before ending the service because a test may leave another state
    // behind, as the contacts test does with ONLINE. The result of the uninit call is ignored: a
    // test may have ended the service already.
    void TearDown() override
    {
        sdk_set_state(SDK_STATE_SIM_READY);
        DV_UninitPhoneBookService();
        modem().setHandler(nullptr);
        sdk_set_state(SDK_STATE_DETACHED);
    }
};

TEST_F(SdkPhoneBook, StartWaitsForTheLoadedPhoneBook)
{
    // An attached SDK is not enough for the service, while an open device is, even before the SIM
    // is ready.
    sdk_set_state(SDK_STATE_ATTACHED);
    EXPECT_EQ(DV_InitPhoneBookService(), MSDK_ERROR_DEVICE_NOT_OPENED);
    sdk_set_state(SDK_STATE_OPEN);
    // Two readings still say loading and the third says done, with one pause after each of the
    // first two, hence 2 sleeps.
    dev->init = {"{\"pbm_init_flag\":0,\"pbm_load_complete\":1}", "{\"pbm_init_flag\":0,\"pbm_load_complete\":1}",
        "{\"pbm_init_flag\":0,\"pbm_load_complete\":0}"};
    EXPECT_EQ(DV_InitPhoneBookService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(FamilyTest::sleeps(), 2);
    EXPECT_EQ(DV_InitPhoneBookService(), MSDK_ERROR_INITIALIZED);
    EXPECT_EQ(DV_UninitPhoneBookService(), MSDK_ERROR_SUCCESS);
    // Still loading after 60 pauses: accepted as the init flag reads 0.
    dev->init = {"{\"pbm_init_flag\":0,\"pbm_load_complete\":1}"};
    // The counter adds up over calls, so it is cleared before each wait that is to be counted.
    FamilyTest::sleeps() = 0;
    EXPECT_EQ(DV_InitPhoneBookService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(FamilyTest::sleeps(), 60);
    EXPECT_EQ(DV_UninitPhoneBookService(), MSDK_ERROR_SUCCESS);
    // A set init flag refuses the start although loading has finished.
    dev->init = {"{\"pbm_init_flag\":1,\"pbm_load_complete\":0}"};
    EXPECT_EQ(DV_InitPhoneBookService(), MSDK_ERROR_FALSE);
    dev->init = {"{\"other\":1}"}; // the first reading fails
    FamilyTest::sleeps() = 0;
    EXPECT_EQ(DV_InitPhoneBookService(), MSDK_ERROR_FALSE);
    EXPECT_EQ(FamilyTest::sleeps(), 0);
    // A failed start leaves the service uninitialised, so there is nothing to end.
    EXPECT_EQ(DV_UninitPhoneBookService(), MSDK_ERROR_NOT_INITIALIZED);
}

TEST_F(SdkPhoneBook, InfoAndContactsKeepToTheCallersArrays)
{
    DV_PbmInfo info{};
    EXPECT_EQ(DV_GetPhonebookInfo(0, &info), MSDK_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(DV_InitPhoneBookService(), MSDK_ERROR_SUCCESS);

    // Before any capacity request a page asks for 600 contacts.
    uint32_t count = 0;
    // Null arrays are accepted with a count of 0.
    EXPECT_EQ(DV_Get_PbmDataTotal("", 0, nullptr, nullptr, &count), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(modem().requests().back().form.at("data_per_page"), "600");

    // Location 0 is answered with the SIM figures and location 1, further down, with those of the
    // device. Entry 0 of fields takes the longest number and entry 1 the longest name.
    EXPECT_EQ(DV_GetPhonebookInfo(0, &info), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(info.recordsTotal, 250u);
    EXPECT_EQ(info.recordsUsed, 3u);
    EXPECT_EQ(info.fields[0].maxLength, 20u);
    EXPECT_EQ(info.fields[1].maxLength, 14u);
    EXPECT_EQ(info.fields[5].type, 5u);
    EXPECT_EQ(info.extendedFields, 0);
    // The email length is what turns on both extended flags; it goes in before the closing brace.
    dev->sim.insert(dev->sim.size() - 1, ",\"pbm_sim_max_email_len\":40");
    EXPECT_EQ(DV_GetPhonebookInfo(0, &info), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(info.extendedFields, 1);
    EXPECT_EQ(info.extendedFieldsCopy, 1);
    DV_PbmInfo dev_info{};
    // The device answer has no length fields, so a value put there beforehand has to survive the
    // call.
    dev_info.fields[0].maxLength = 77;
    EXPECT_EQ(DV_GetPhonebookInfo(1, &dev_info), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(dev_info.recordsTotal, 500u);
    EXPECT_EQ(dev_info.fields[0].maxLength, 77u);

    // Names and emails come as four hex digits per UTF-16 unit: 0041 0000 0042 is A, a zero unit,
    // B. The group is longer than its field, and the second and third contacts leave fields out.
    dev->data = "{\"pbm_data\":["
                "{\"pbm_id\":\"4\",\"pbm_index\":\"1\",\"pbm_location\":\"0\",\"pbm_name\":"
                "\"004100000042\",\"pbm_number\":\"+4917\",\"pbm_email\":\"0061\",\"pbm_group\":\""
        + std::string(80, 'g')
        + "\"},"
          "{\"pbm_id\":\"9\",\"pbm_name\":\"0042\"},{\"pbm_id\":\"11\"}]}";
    std::vector<DV_PbmContact> contacts(3);
    uint32_t ids[3] = {0, 0, 0xABCD};
    // The count goes in as the capacity and comes back as the number stored. With 2 for three
    // contacts on offer, the third slot of both arrays must keep its 0xABCD mark.
    count = 2;
    contacts[2].id = 0xABCD;
    EXPECT_EQ(DV_Get_PbmDataTotal("family", 0, contacts.data(), ids, &count), MSDK_ERROR_SUCCESS);
    // The page size is now the sum of both totals read above, 250 + 500.
    EXPECT_EQ(modem().requests().back().form.at("data_per_page"), "750");
    EXPECT_EQ(modem().requests().back().form.at("pbm_group"), "family");
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ids[0], 4u);
    EXPECT_EQ(ids[1], 9u);
    EXPECT_EQ(ids[2], 0xABCDu);
    EXPECT_EQ(contacts[2].id, 0xABCDu);
    EXPECT_EQ(contacts[0].name[0], u'A');
    EXPECT_EQ(contacts[0].name[1], 0); // a zero unit ends the name
    EXPECT_EQ(contacts[0].email[0], u'a');
    EXPECT_STREQ(contacts[0].number, "+4917");
    // Of the 80 characters sent, 63 are kept and followed by the terminator.
    EXPECT_EQ(strlen(contacts[0].group), 63u);
    sdk_set_state(SDK_STATE_ONLINE);
    EXPECT_EQ(DV_Get_PbmDataTotal("", 0, contacts.data(), ids, &count), MSDK_ERROR_SIM_NOT_READY);
}

// Builds a valid input whose remaining fields are zero and so read as empty text. The number holds
// +, & and = to show that it cannot add a pair to the form.
DV_PbmContactInput contact(uint32_t storage, uint32_t group)
{
    DV_PbmContactInput c{};
    c.storage = storage;
    c.name[0] = u'J';
    c.name[1] = u'o';
    strcpy(c.mobileNumber, "+4917&x=1");
    c.index = 3;
    c.email[0] = u'@';
    c.group = group;
    return c;
}

TEST_F(SdkPhoneBook, SaveAndDeleteFollowTheWriteFlag)
{
    int32_t saved = -1;
    // The saved index is the 31 that the fake reports for pbm_cur_index.
    EXPECT_EQ(DV_SavePbmContact(contact(0, 0), &saved), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(saved, 31);
    EXPECT_EQ(DV_SavePbmContact(contact(1, 3), &saved), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_SavePbmContact(contact(1, 7), &saved), MSDK_ERROR_SUCCESS);
    auto s = FamilyTest::setBodies();
    ASSERT_EQ(s.size(), 3u);
    // The full text fixes the order of the pairs too. J and o become 004A and 006F, and storage 0
    // sends edit_index and no group, while storage 1 sends add_index_pc and groupchoose.
    EXPECT_EQ(s[0],
        "webformId=PBM_CONTACT_ADD&location=0&name=004A006F&mobilephone_num=%2B4917%26x%3D1"
        "&edit_index=3&homephone_num=&officephone_num=&email=0040");
    auto form = modem().parseForm(s[1]);
    EXPECT_EQ(form["groupchoose"], "friend");
    EXPECT_EQ(form["add_index_pc"], "3");
    EXPECT_EQ(form["mobilephone_num"], "+4917&x=1");
    // Group 7 has no name. The map lookup gives empty text for an absent pair as well, so this
    // accepts either form.
    EXPECT_EQ(modem().parseForm(s[2])["groupchoose"], "");

    DV_PbmContactInput bad = contact(0, 0);
    for (auto &u : bad.name)
        u = u'x'; // no terminator
    modem().clearRequests();
    EXPECT_EQ(DV_SavePbmContact(bad, &saved), MSDK_ERROR_INVALID_PARAMETER);
    bad = contact(0, 0);
    memset(bad.homeNumber, '1', sizeof bad.homeNumber);
    EXPECT_EQ(DV_SavePbmContact(bad, &saved), MSDK_ERROR_INVALID_PARAMETER);
    // Both unterminated texts must be refused before anything is sent, which is why the request
    // list was cleared first.
    EXPECT_EQ(modem().requestCount(), 0u);

    uint32_t ids[] = {4, 9};
    dev->write = {"{\"pbm_write_flag\":1}", "{\"pbm_write_flag\":1}", "{\"pbm_write_flag\":0}"};
    FamilyTest::sleeps() = 0;
    EXPECT_EQ(DV_Delete_PbmContact(2, ids), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(FamilyTest::sleeps(), 2);
    // Each id is followed by a comma, the last one included.
    EXPECT_EQ(FamilyTest::setBodies().at(0), "webformId=PBM_CONTACT_DEL&del_option=delete_num&delete_id=4,9,");
    // A reading other than 0 or 1 ends the wait with a failure.
    dev->write = {"{\"pbm_write_flag\":1}", "{\"pbm_write_flag\":153}"};
    EXPECT_EQ(DV_Delete_PbmContact(2, ids), MSDK_ERROR_FALSE);
    // A flag that stays at 1 is given up after 10 pauses.
    dev->write = {"{\"pbm_write_flag\":1}"};
    FamilyTest::sleeps() = 0;
    EXPECT_EQ(DV_Delete_PbmContact(2, ids), MSDK_ERROR_FALSE);
    EXPECT_EQ(FamilyTest::sleeps(), 10);
    // Each id takes 8 digits and a comma, 9 characters. 28 of them make 252, and a 29th would make
    // 261, so the list ends at a whole id.
    std::vector<uint32_t> many(100, 12345678);
    dev->write = {"{\"pbm_write_flag\":0}"};
    modem().clearRequests();
    EXPECT_EQ(DV_Delete_PbmContact(100, many.data()), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(modem().parseForm(FamilyTest::setBodies().at(0))["delete_id"].size(), 28u * 9); // at most 255
    // The write flag still reads 0 here, so the failure comes from the reply to the set request
    // alone.
    modem().setCommandResult("PBM_CONTACT_DEL", "fail");
    EXPECT_EQ(DV_Delete_PbmContact(2, ids), MSDK_ERROR_FALSE);
    modem().setCommandResult("PBM_CONTACT_DEL", "success");
}

} // namespace
