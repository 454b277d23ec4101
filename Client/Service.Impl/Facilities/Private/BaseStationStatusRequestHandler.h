#pragma once

#include <QString>

namespace Tovik {
namespace Facilities {
namespace Private {

// The request settings of the base-station status requests: server, interval, and the retry
// state after failures and server-requested retries.
class BaseStationStatusRequestHandler
{
public:
    enum MODE
    {
        MODE_Normal = 0,
        MODE_AfterFailure = 1,
        MODE_Retry = 2
    };

    // Reads the server and interval settings.
    BaseStationStatusRequestHandler();

    void ReloadServerSettings();
    // A successful answer from baseUrl; interval is the server's update interval, -1 when it named none.
    void ProcessAnswer(int interval, const QString& baseUrl);
    // The server asked to be asked again at baseUrl after interval seconds.
    void ProcessRetryRequest(const QString& baseUrl, int interval);
    // A failed request, with the HTTP status of its last error; three in a row restore the built-in server.
    void ProcessFailure(int httpStatusCode);
    QString GetUrl() const;
    int GetUpdateInterval() const;
    bool IsHttpUpdatesEnabled() const { return httpUpdatesEnabled_; }
    int GetFailCount() const { return failCount_; }
    MODE GetMode() const { return mode_; }

private:
    MODE mode_;
    QString serverUrl_;
    int updateInterval_;
    QString retryUrl_;
    int retryInterval_;
    int failCount_;
    bool httpUpdatesEnabled_;
};

}
}
}
