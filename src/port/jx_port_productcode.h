// The runtime's fixed product code. The setup program writes the runtime's
// uninstall entry under this key name when it carries no setup key of its
// own, and the runtime and its engine update find their installation by it.
#ifndef JX_PORT_PRODUCTCODE_H
#define JX_PORT_PRODUCTCODE_H

#define JX_DROVANA_PRODUCT_CODE u"{85D88AD0-EFDB-4DC1-A148-AEBDDB51EDAA}"

// The key below HKEY_LOCAL_MACHINE that holds the uninstall entries.
#define JX_UNINSTALL_KEY u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"

#endif  // JX_PORT_PRODUCTCODE_H
