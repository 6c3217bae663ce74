# Set-up, build, test and demo of vnpdf. Every target installs what it
# needs first (Debian 12, root), so a fresh clone needs nothing by hand.

MAKEFLAGS  += --no-print-directory
BUILD      ?= build
SANBUILD   ?= build-sanitize
JOBS       ?= $(shell nproc)
CMAKE_ARGS  = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/i686-linux.cmake

FUZZBUILD  ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all setup build build-sanitize test test-fast test-sanitize demo bench count-syscalls fuzz clean

all: build

setup:
	@bash scripts/install-deps.sh

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: setup
	cmake -S . -B $(SANBUILD) $(CMAKE_ARGS) -DVNPDF_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(SANBUILD) -j $(JOBS)

# The whole suite, then the whole suite again under the sanitizers.
test: test-fast test-sanitize

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)

bench: build
	@bash scripts/bench.sh $(BUILD)

# System calls of describing page 9,999 of 10,000, beside mutool's and qpdf's.
count-syscalls: build
	@bash scripts/count-syscalls.sh $(BUILD)

# Each parser's fuzz entry point under libFuzzer (x86-64, clang), for
# FUZZ_SECONDS each, over a corpus that starts from its seed files.
fuzz:
	@bash scripts/install-deps.sh --fuzz
	cmake -S . -B $(FUZZBUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVNPDF_LIBFUZZER=ON >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS)
	@bash scripts/fuzz.sh $(FUZZBUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SANBUILD) $(FUZZBUILD)
