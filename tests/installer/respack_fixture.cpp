// A program packaged by the build: it prints its customisation string 700
// and writes its payload file 101 to the path it is given.
#include <cstdio>

#include "installer/jx_exeresource.h"
#include "installer/jx_setupoptions.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::printf("%s\n", JxSetupCustomString(700).ToUtf8().c_str());
  return CreateFileFromResource(101, Jx_XString::FromUtf8(argv[1]), u"XFILES") ? 0 : 1;
}
