# The two set-up commands: `make demo` shows ctlx on a sample image, `make test` builds and runs
# every test. Both configure and build first; only `make test` (and the targets that build the tests)
# needs GoogleTest.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# ON turns every warning into an error; the project's CI sets it. CMAKE_ARGS go to every configure.
WERROR ?= OFF
CMAKE_ARGS ?=
CONFIGURE = cmake -S . -DCTLX_WERROR=$(WERROR) $(CMAKE_ARGS)
# The Debian packages that the build and the tests need (the README's set-up line installs them
# all); each configure first names those missing and the line that installs them. jq runs in the
# README's --json example, which the tests run as written; exfatprogs and exfat-fuse make the
# exFAT volume that a test runs on.
DEMO_PACKAGES ?= cmake g++ make nlohmann-json3-dev zlib1g-dev libssl-dev libexpat1-dev
TEST_PACKAGES ?= $(DEMO_PACKAGES) libgtest-dev tmux python3 strace jq exfatprogs exfat-fuse
CHECK_PACKAGES = packaging/check-packages.sh

.PHONY: all configure build demo test format-check test-sanitize test-threads fuzz bench install deb clean

all: build

configure:
	@$(CHECK_PACKAGES) $(DEMO_PACKAGES)
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Everything: the program, its helpers and, where GoogleTest is installed, the tests.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program and the sample maker only.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target ctlx make-sample-image
	mkdir -p $(BUILD)/sample
	$(BUILD)/make-sample-image $(BUILD)/sample/GAME.SMC
	cd $(BUILD)/sample && ../ctlx GAME.SMC

# Asked for by name, the tests need GoogleTest and the tools they run.
test:
	@$(CHECK_PACKAGES) $(TEST_PACKAGES)
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCTLX_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(CONFIGURE) -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DCTLX_SANITIZE=ON -DCTLX_TESTS=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# The tests of the code that runs threads of its own (the catalog's scan), under ThreadSanitizer,
# which fails a test program that it finds a race in.
# catalog_run_test runs the program itself (--json over many files), built here the same way.
THREAD_TESTS = catalog/catalog_data_scan_test catalog/catalog_catalog_json_test e2e/catalog_run_test \
	e2e/identity_run_test
test-threads:
	$(CONFIGURE) -B $(BUILD)-threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCTLX_SANITIZE_THREADS=ON -DCTLX_TESTS=ON
	cmake --build $(BUILD)-threads -j $(JOBS) --target ctlx $(notdir $(THREAD_TESTS))
	set -e; for test in $(THREAD_TESTS); do $(BUILD)-threads/tests/$$test; done

# The libFuzzer targets (clang), each run FUZZ_SECONDS from the seed corpus in fuzz/corpus.
FUZZ_SECONDS ?= 60
fuzz:
	CXX=clang++ $(CONFIGURE) -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCTLX_FUZZ=ON -DCTLX_TESTS=OFF
	cmake --build $(BUILD)-fuzz --target analysis_fuzz run_fuzz -j $(JOBS)
	fuzz/run.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

# The program only; cmake --install puts it and the manual page in place.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target ctlx
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, ctlx_<version>_<arch>.deb here, built in a tree of its own with Debian's
# hardening flags (dpkg-buildflags) and installed under /usr.
DEB_BUILD ?= $(BUILD)-deb
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	@$(CHECK_PACKAGES) $(DEMO_PACKAGES) dpkg-dev
	$(CONFIGURE) -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCTLX_TESTS=OFF -DCTLX_PACKAGE=ON \
	  -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS) --target ctlx ctlx_compressed_docs
	cd $(DEB_BUILD) && cpack -G DEB
	cp $(DEB_BUILD)/ctlx_*.deb .

clean:
	rm -rf $(BUILD) $(DEB_BUILD)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target ctlx make-bench-image time-rounds write-floor
	bench/run.sh $(BUILD)

# The code's layout as .clang-format gives it (clang-format 14); CI runs it.
FORMATTED = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp')
format-check:
	clang-format --dry-run --Werror $(FORMATTED)
