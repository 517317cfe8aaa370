// The user's answer for fuzz targets that may reach a question (an adaptor
// library a document names, a certificate): always No, nothing remembered.
#ifndef TESTS_HOST_CONFIRM_NO_H
#define TESTS_HOST_CONFIRM_NO_H

#include "port/jx_port_confirm.h"

inline int JxTestAnswerNo(const Jx_ConfirmRequest&, int& checked) {
  checked = 0;
  return JX_CONFIRM_NO;
}

#endif  // TESTS_HOST_CONFIRM_NO_H
