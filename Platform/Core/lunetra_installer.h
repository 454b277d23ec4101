/* The installer's records of installed products, kept in the machine hive as the installer keeps
 * them: under "Software\Classes\Installer\UpgradeCodes\<upgrade code>" one value per related
 * product, named by its product code; the product's own uninstall key is
 * "Software\Microsoft\Windows\CurrentVersion\Uninstall\<product code>" (InstallLocation and the
 * like). Codes are GUIDs in braces. */
#ifndef LUNETRA_INSTALLER_H
#define LUNETRA_INSTALLER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUNETRA_INSTALLER_UPGRADE_CODES "Software\\Classes\\Installer\\UpgradeCodes"
#define LUNETRA_INSTALLER_UNINSTALL "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

/* 1 for "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in hexadecimal digits. */
int lunetra_installer_is_code(const char *code);

/* The first product recorded for the upgrade code (in the order the record keeps) into out.
 * 1 found, 0 none. */
int lunetra_installer_related_product(const char *upgrade_code, char *out, size_t n);

/* A string value of the product's uninstall key ("InstallLocation"); 1 found. */
int lunetra_installer_product_string(const char *product_code, const char *name, char *out, size_t n);

/* Takes the product off the records: its uninstall key and its entries under every upgrade
 * code. 0 on success, also when it was not recorded. */
int lunetra_installer_remove_product(const char *product_code);

/* Records a product under an upgrade code with its install folder (NULL: none). 0 on success. */
int lunetra_installer_add_product(const char *upgrade_code, const char *product_code, const char *install_location);

#ifdef __cplusplus
}
#endif

#endif
