#include "installer/jx_setupstrings.h"

#include <mutex>

#include "port/jx_port_resource.h"

namespace {

const Jx_PortStringEntry kEnglish[] = {
    {101, u"Drovana N SetupEngine information(&A)"},
    {201, u"Drovana N engine installation is in preparation. Please wait for a moment."},
    {202, u"Drovana N engine file is now being installed."},
    {203, u"The installation is complete,exit the program."},
    {208, u"Installation is cancelled."},
    {210, u"Error occurred during installation process."},
    {300, u"Drovana N Drovana Runtime Environment"},
    {303, u"Kwendorf"},
    // The help address of the uninstall entry; a packaged copy may set its own.
    {305, u"https://kwendorf.example/drovana/help"},
    {306, u"https://kwendorf.example/drovana/help"},
    {310, u"Require more space to install the program. (Remaining Capacity: %u(M), Required Capacity: %u(M) )"},
    {312, u"The version ( %s ) that you are trying to install is lower than the version ( %s ) that is already "
          u"installed."},
    // The runtime is installed per user: the only right it needs is to
    // write the user's programs folder.
    {315, u"The programs folder ( %s ) cannot be written. Please check that you can write it and try again."},
    {316, u"This version cannot be installed since it does not support Windows XP."},
    {317, u"The setup file is damaged or incomplete, so nothing was installed. Please get the setup file again."},
    {320, u"Install(&S)"},
    {321, u"Cancel(&C)"},
    {800, u"Installation - Setup Engine"},
    {801, u"Installation Progress"},
    {802, u"Please wait while the program is being installed."},
    {810, u"Installation - Setup Engine"},
    {811, u"Additional Options"},
    {812, u"Which additional options do you want to apply?"},
    {813, u"Check the locations to which shortcuts will be published and then click Finish."},
    {814, u" Desktop"},
    {815, u" Start Menu"},
    {816, u"Finish"},
};

}  // namespace

Jx_XString JxSetupString(int id) {
  static std::once_flag once;
  std::call_once(once, [] {
    JxPortRegisterResources(reinterpret_cast<const void*>(&JxSetupString), kEnglish,
                            static_cast<int>(sizeof kEnglish / sizeof kEnglish[0]), nullptr, 0);
  });
  if (id < 0) return Jx_XString();
  char16_t buffer[1024];
  // The setup's code is linked into the program, so its table is the main
  // program's (null module), after the strings of the program's own file.
  int n = JxPortLoadString(nullptr, static_cast<uint32_t>(id), buffer, 1024);
  return n > 0 ? Jx_XString(std::u16string_view(buffer, static_cast<size_t>(n))) : Jx_XString();
}
