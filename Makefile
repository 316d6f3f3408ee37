# Front door: `make play` runs the game, `make test` runs every test.
# Override e.g.: make test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DTINTS_SANITIZE=ON

BUILD_DIR   ?= build
BUILD_TYPE  ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS        ?= $(shell nproc)
ARGS        ?=

.PHONY: all deps configure build play test bench clean

all: build

deps:
	@bash scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

play: build
	$(BUILD_DIR)/tints $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)

bench: build
	@if [ -x $(BUILD_DIR)/tints_bench ]; then $(BUILD_DIR)/tints_bench $(ARGS); \
	else echo "tints_bench was not built (Google Benchmark missing; run scripts/deps.sh)"; exit 1; fi

clean:
	rm -rf $(BUILD_DIR)
