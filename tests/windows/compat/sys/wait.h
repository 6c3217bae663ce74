// The runtime's system() and _pclose() answer the program's exit code.
#pragma once
#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) ((status) & 0xff)
#define WIFSIGNALED(status) 0
#define WTERMSIG(status) 0
