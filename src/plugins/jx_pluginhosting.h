// Start-up of plug-in hosting: the host windows' plug-in messages and the
// host's confirmed plug-in call. Once, before the first window.
#ifndef JX_PLUGINHOSTING_H
#define JX_PLUGINHOSTING_H

namespace Jx_PluginHosting {
void Install();
}

#endif  // JX_PLUGINHOSTING_H
