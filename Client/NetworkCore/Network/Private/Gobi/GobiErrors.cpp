#include "Network/Private/Gobi/GobiApiDevice.h"

#include <QHash>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

const QHash<quint32, const char*>& Texts()
{
    static const QHash<quint32, const char*> texts{
        {0, "Success"},
        {1, "General error"},
        {2, "Internal error"},
        {3, "Memory error"},
        {4, "Invalid argument"},
        {5, "Buffer too small"},
        {6, "Unable to detect Gobi device"},
        {7, "Invalid Gobi device ID"},
        {8, "No connection to Gobi device"},
        {9, "Unable to obtain required interface"},
        {10, "Unable to connect to interface"},
        {11, "Unable to schedule request"},
        {12, "Error sending request"},
        {13, "Error receiving response"},
        {14, "Timeout while sending request"},
        {15, "Timeout while receiving QMI response"},
        {16, "Malformed response received"},
        {17, "Invalid or error response received"},
        {18, "Invalid file path"},
        {19, "Unable to open file"},
        {20, "Unable to copy file"},
        {27, "Unable to open service control manager"},
        {28, "No valid device mapping"},
        {29, "No available signal"},
        {30, "Reserved"},
        {31, "Device not provisioned"},
        {32, "Request not supported"},
        {33, "Error canceling outstanding operation"},
        {1001, "Malformed message"},
        {1002, "No memory"},
        {1003, "Internal error"},
        {1004, "Operation aborted"},
        {1005, "Client IDs exhausted"},
        {1006, "Unabortable transaction"},
        {1007, "Invalid client ID"},
        {1008, "No thresholds specified"},
        {1009, "Invalid handle"},
        {1010, "Invalid profile"},
        {1011, "Invalid PIN ID specified"},
        {1012, "Incorrect PIN ID specified"},
        {1013, "No network found"},
        {1014, "Call failed"},
        {1015, "Out of call"},
        {1016, "Not provisioned"},
        {1017, "Missing argument"},
        {1019, "Argument too long"},
        {1022, "Invalid transaction ID"},
        {1023, "Device in use"},
        {1024, "Network not supported"},
        {1025, "The selected operation is not supported by the device"},
        {1026, "No effect"},
        {1027, "No free profile"},
        {1028, "Invalid PDP type"},
        {1029, "Invalid technology preference"},
        {1030, "Invalid profile type"},
        {1031, "Invalid service type"},
        {1032, "Invalid register action"},
        {1033, "Invalid PS attach action"},
        {1034, "Authentication failed"},
        {1035, "Indicates that the PIN is blocked; an unblock operation needs to be issued"},
        {1036, "Indicates that the PIN is permanently blocked; the UIM is unusable"},
        {1037, "UIM initialized has not completed"},
        {1046, "General error"},
        {1047, "Unknown error"},
        {1048, "Invalid argument"},
        {1049, "Invalid index"},
        {1050, "No entry"},
        {1051, "Device storage full"},
        {1052, "Device not ready"},
        {1053, "Network not ready"},
        {1054, "WMS cause code"},
        {1055, "WMS message not sent"},
        {1056, "WMS message delivery failure"},
        {1057, "WMS invalid message ID"},
        {1058, "WMS encoding error"},
        {1059, "Authentication lock"},
        {1060, "Invalid transition"},
        {1065, "Session inactive"},
        {1066, "Session invalid"},
        {1067, "Session ownership error"},
        {1068, "Insufficient resources"},
        {1069, "Disabled"},
        {1070, "Invalid operation"},
        {1071, "Invalid QMI command"},
        {1072, "WMS TPDU type error"},
        {1073, "WMS SMSC address error"},
        {1074, "Information unavailable"},
        {1075, "WMS segment too long"},
        {1076, "WMS segment order error"},
        {1077, "WMS bundling not supported"},
        {1079, "Policy mismatch"},
        {1080, "SIM file not found"},
        {1081, "Extended external error"},
        {1082, "Access denied"},
        {1083, "Hardware restricted"},
        {1084, "Acknowledgement not sent"},
        {1090, "Incompatible state"},
        {1091, "FDN restriction"},
        {1092, "SUPS failure cause"},
        {1093, "No radio"},
        {1094, "Not supported"},
        {1095, "No subscription"},
        {1096, "Card call control failed"},
        {1097, "Network aborted"},
        {62441, "CAT event registration failed"},
        {62442, "Invalid terminal response"},
        {62443, "Invalid envelope command"},
        {62444, "Card busy response for envelope command"},
        {62445, "Envelope command failure"},
    };
    return texts;
}

}

QString GobiApiDevice::GobiErrorToString(quint32 code)
{
    const char* text = Texts().value(code, nullptr);
    return text ? QString::fromLatin1(text) : QStringLiteral("unknown");
}

}
}
}
