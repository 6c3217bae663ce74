// The Windows kernel links its coders in: the libraries behind them are
// static there, so loading them costs a process nothing worth deferring.
#include "kernel_coders.h"

extern "C" const vnk::KernelCoders* vnkKernelCoders();

namespace vnk {

const KernelCoders* kernelCoders() { return vnkKernelCoders(); }

}  // namespace vnk
