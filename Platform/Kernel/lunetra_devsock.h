/* Named devices a miniport registers for user mode (NdisMRegisterDevice), served as Unix stream
 * sockets: "<runtime>/qmi/<the symbolic link name after its last backslash>".
 *
 * A connection is a handle: accepting it sends IRP_MJ_CREATE (a failure ends the connection), the
 * peer's hang-up sends IRP_MJ_CLEANUP and then IRP_MJ_CLOSE. What travels on the socket is what
 * the QMI connector's layer speaks, one of two forms decided after the create by asking the file
 * for its QMI client id (only service files have one):
 *   control file: every message the peer writes is the input of the get-service-file request
 *                 (output up to 261 bytes); the reply is the output's bytes, then the connection ends;
 *   service file: the peer writes QMUX frames; each frame is a record whose service message goes
 *                 to the file as one write, its header dropped. Reads stay posted once the first
 *                 frame named the service and client; each message read goes back in a QMUX frame
 *                 with that service and client and the device's control flags 0x80. A read that
 *                 fails (the file is closing, the device gone) ends the connection.
 * Requests may pend in the driver: each waits for its completion, never for a time. */
#ifndef LUNETRA_DEVSOCK_H
#define LUNETRA_DEVSOCK_H

#include "lunetra_ndis.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STATUS_OBJECT_NAME_COLLISION ((NTSTATUS)0xC0000035)

#define LK_DEVICE_GET_SERVICE_FILE 0x223430u
#define LK_DEVICE_GET_CLIENT_ID 0x22343Cu
#define LK_DEVICE_SERVICE_NAME_MAX 261
#define LK_DEVICE_READ_MAX 4096

/* Creates the device with its own dispatch table (IRP_MJ_MAXIMUM_FUNCTION + 1 entries) and
 * starts serving its socket. A name in use (by this process, or a live socket of another)
 * gives STATUS_OBJECT_NAME_COLLISION. */
NDIS_STATUS NdisMRegisterDevice(NDIS_HANDLE wrapper, NDIS_STRING *deviceName, NDIS_STRING *symbolicName,
    PDRIVER_DISPATCH majorFunctions[], DEVICE_OBJECT **device, NDIS_HANDLE *deviceHandle);
/* Stops serving: ends every connection (each gets its cleanup and close) and frees the device. */
NDIS_STATUS NdisMDeregisterDevice(NDIS_HANDLE deviceHandle);

/* The socket path of a symbolic link name into out; -1 when it does not fit or the name is not a
 * plain file name. */
int LkDeviceSocketPath(const char *linkName, char *out, size_t n);
/* Devices registered and not yet deregistered. */
long LkDevicesRegistered(void);

#ifdef __cplusplus
}
#endif

#endif
