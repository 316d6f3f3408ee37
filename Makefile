# Front door: `make play` runs the game, `make test` runs every test; `make web` serves the
# browser build on http://127.0.0.1:8080, `make web-test` runs its tests.
# Override e.g.: make test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DTINTS_SANITIZE=ON

BUILD_DIR   ?= build
BUILD_TYPE  ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS        ?= $(shell nproc)
ARGS        ?=

# The web build: libraries cached once per machine outside the clone (scripts/web-deps.sh).
WEB_BUILD_DIR ?= build-web
WEB_PORT      ?= 8080
export TINTS_WEB_CACHE ?= $(HOME)/.cache/tints-web
export NODE_PATH       ?= /usr/share/nodejs

SECONDS     ?= 60

.PHONY: all deps configure build play test bench fuzz clean web-deps web-configure web-build web web-test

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

# Each libFuzzer target for SECONDS (clang; build in build-fuzz).
fuzz: deps
	bash scripts/fuzz.sh $(SECONDS)

clean:
	rm -rf $(BUILD_DIR)

web-deps:
	@bash scripts/web-deps.sh

web-configure: web-deps
	emcmake cmake -S . -B $(WEB_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTINTS_WEB_DEPS=$(TINTS_WEB_CACHE) $(CMAKE_FLAGS)

# The page only: tints.html, .js, .wasm, .data.
web-build: web-configure
	cmake --build $(WEB_BUILD_DIR) -j$(JOBS) --target tints

web: web-build
	node web/serve.mjs $(WEB_BUILD_DIR) $(WEB_PORT)

# The unit tests under node, then the page in headless Chromium against a native
# headless run of the same finger scripts (so the desktop build comes too).
web-test: web-configure build
	cmake --build $(WEB_BUILD_DIR) -j$(JOBS)
	@# Side by side too: under node every process has the same pid, but each test process
	@# gets a temporary folder of its own (tests/support/WebTestMain.cpp).
	ctest --test-dir $(WEB_BUILD_DIR) --output-on-failure -j$(JOBS)
	node web/test/browser-test.mjs --build $(WEB_BUILD_DIR) --native $(BUILD_DIR)/tints
