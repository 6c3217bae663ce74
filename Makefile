# Set-up, build, test and demo of vnpdf. Every target installs what it
# needs first (Debian 12, root), so a fresh clone needs nothing by hand.

MAKEFLAGS  += --no-print-directory
BUILD      ?= build
SANBUILD   ?= build-sanitize
JOBS       ?= $(shell nproc)
CMAKE_ARGS  = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/i686-linux.cmake

FUZZBUILD  ?= build-fuzz
TSANBUILD  ?= build-tsan
FUZZ_SECONDS ?= 60
FUZZ_INPUT_SECONDS ?= 5

WINBUILD   ?= build-windows
# The interpreter's cross-build takes at most 6 jobs.
WINGSJOBS  ?= $(shell n=$$(nproc); [ $$n -gt 6 ] && n=6; echo $$n)

.PHONY: windows windows-deps test-windows test-windows-render bench-windows all setup build build-sanitize test test-fast test-sanitize tsan demo bench count-syscalls fuzz corpus kill-test alloc-sweep clean

all: build

setup:
	@bash scripts/install-deps.sh

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: setup
	cmake -S . -B $(SANBUILD) $(CMAKE_ARGS) -DVNPDF_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(SANBUILD) -j $(JOBS)

# The whole suite, then the whole suite again under the sanitizers, then the
# Windows build's under wine (about 7.5 min from nothing on two cores, the
# cross-built libraries and wine's prefix included).
test: test-fast test-sanitize test-windows test-windows-render

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The real-world PDF test over every PDF and PostScript manual below
# CORPUS_ROOT rather than the named files of the install step's packages.
CORPUS_ROOT ?= /usr/share
corpus: build
	cd $(BUILD)/tests && VNPDF_CORPUS_ROOT=$(CORPUS_ROOT) ./test_pdf --gtest_filter='RealWorldFiles.*'

# Interrupted updates at length: KILL_ROUNDS kills of each update of the
# tool, each repaired and updated again, then a full disk on a small tmpfs.
KILL_ROUNDS ?= 100
kill-test: build
	@bash scripts/kill-test.sh $(BUILD) $(KILL_ROUNDS)

# The allocation-failure sweep with every allocation of every scenario
# failing in turn (make test fails a spread of them), qpdf's page count of
# every file a failed update left included; as built, then under the
# sanitizers (whose build leaves out the tool's runs).
alloc-sweep: build build-sanitize
	cd $(BUILD)/tests && VN_ALLOCATION_SWEEP=full ./test_alloc
	cd $(SANBUILD)/tests && VN_ALLOCATION_SWEEP=full ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ./test_alloc

# The whole suite built natively (x86-64) under ThreadSanitizer, which has no
# i386 runtime: every report of a data race fails the run.
tsan:
	@bash scripts/install-deps.sh --tsan
	cmake -S . -B $(TSANBUILD) -DVNPDF_TSAN=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(TSANBUILD) -j $(JOBS)
	cd $(TSANBUILD) && TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp ctest --output-on-failure -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD)

bench: build
	@bash scripts/bench.sh $(BUILD)

# fltInfo of page 9,999 of 10,000 and a 2550 x 3300 Group 4 save in both
# builds, the Windows one under wine, in the same run.
bench-windows: build windows
	@bash scripts/bench-windows.sh $(BUILD) $(WINBUILD)

# System calls of describing page 9,999 of 10,000, beside mutool's and qpdf's.
count-syscalls: build
	@bash scripts/count-syscalls.sh $(BUILD)

# Each parser's fuzz entry point under libFuzzer (x86-64, clang), for
# FUZZ_SECONDS each, over a corpus that starts from its seed files; an input
# slower than FUZZ_INPUT_SECONDS is reported as a fault.
fuzz:
	@bash scripts/install-deps.sh --fuzz
	cmake -S . -B $(FUZZBUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVNPDF_LIBFUZZER=ON >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS)
	@bash scripts/fuzz.sh $(FUZZBUILD) $(FUZZ_SECONDS) $(FUZZ_INPUT_SECONDS)

# The 32-bit Windows build (mingw-w64) into $(WINBUILD): vnpdf.dll,
# VNKERNEL.DLL, VNFAX.DLL, VNCMP.DLL, vnpdf.exe and the test programs, with
# the libraries scripts/windows-deps.sh cross-builds once into its cache.
windows-deps:
	@bash scripts/install-deps.sh --windows
	@bash scripts/windows-deps.sh >/dev/null

# The interpreter library, VNPSI32.DLL, is cross-built once per version into
# the same cache (scripts/windows-gs.sh, 2 to 5 minutes the first time).
windows: windows-deps
	deps=$$(bash scripts/windows-deps.sh | tail -n 1) && \
	interpreter=$$(JOBS=$(WINGSJOBS) bash scripts/windows-gs.sh $$deps | tail -n 1) && \
	cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/i686-mingw.cmake \
	  -DVNPDF_WINDOWS_DEPS=$$deps -DVNPDF_WINDOWS_INTERPRETER=$$interpreter >/dev/null
	cmake --build $(WINBUILD) -j $(JOBS)

# The Windows build's suite under wine, without a display.
test-windows: windows build
	@bash scripts/test-windows.sh $(WINBUILD) $(JOBS) $(BUILD)

# The Windows build's pages through the real interpreter library under wine
# against the Linux build's pages, and the benchmark of the two (opt-in).
test-windows-render: build windows
	@bash scripts/test-windows-render.sh $(BUILD) $(WINBUILD)

clean:
	rm -rf $(BUILD) $(SANBUILD) $(FUZZBUILD) $(TSANBUILD) $(WINBUILD)
