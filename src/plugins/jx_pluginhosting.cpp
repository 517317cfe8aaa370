#include "plugins/jx_pluginhosting.h"

#include "plugins/jx_pluginmessages.h"
#include "plugins/jx_pluginobjectwrapper.h"

void Jx_PluginHosting::Install() {
  JxInstallPluginMessages();
  JxInstallPluginConfirmCaller();
}
