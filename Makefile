# The two set-up commands: `make demo` shows ctlx on a sample image, `make test` builds and runs
# every test. Both configure and build first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all configure build demo test test-sanitize fuzz bench install clean

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	mkdir -p $(BUILD)/sample
	$(BUILD)/make-sample-image $(BUILD)/sample/GAME.SMC
	cd $(BUILD)/sample && ../ctlx GAME.SMC

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DCTLX_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang), each run FUZZ_SECONDS from the seed corpus in fuzz/corpus.
FUZZ_SECONDS ?= 60
fuzz:
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCTLX_FUZZ=ON -DCTLX_TESTS=OFF
	cmake --build $(BUILD)-fuzz --target analysis_fuzz run_fuzz -j $(JOBS)
	fuzz/run.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)

bench: build
	bench/run.sh $(BUILD)
