# TolvaroPlayer: `make run` starts the player against the local demonstration broadcaster;
# `make test` installs what is needed, builds and runs every test (also under the sanitizers).

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Fixed loopback addresses of the demonstration broadcaster (tools/broadcaster, base port 18000).
# Two checkouts that test on one machine at the same time each take a port block of their own,
# e.g. `make test DEMO_PORT=18200`.
DEMO_PORT ?= 18000
# The demonstration broadcaster's component signing key (made once in its folder, kept across
# runs), so that the demonstration build accepts the archives it serves. Read when a build runs.
DEMO_DIR ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/TolvaroPlayer/broadcaster
DEMO_PUBKEY = $(shell tools/broadcaster/broadcaster pubkey --dir '$(DEMO_DIR)' 2>/dev/null)
DEMO_FLAGS = -DTOLVARO_DEMO_PORT=$(DEMO_PORT) \
              -DTOLVARO_SERVER_BASE=http://127.0.0.1:$(DEMO_PORT) \
              -DTOLVARO_SITE=http://127.0.0.1:$(DEMO_PORT) \
              -DTOLVARO_RADIO_URL=http://127.0.0.1:$(shell expr $(DEMO_PORT) + 56)/ \
              -DTOLVARO_TV_URL=rtmp://127.0.0.1:$(shell expr $(DEMO_PORT) + 35)/9052/9052 \
              -DTOLVARO_COMPONENT_PUBKEY=$(DEMO_PUBKEY)

.PHONY: all deps build build-demo build-asan build-tsan test test-main test-asan test-tsan run package clean

all: build

deps:
	@tools/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(DEMO_FLAGS) $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j$(JOBS)

# The Qt-free layers (support, engine, tags, kit) under AddressSanitizer + UndefinedBehaviorSanitizer.
build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVARO_GUI=OFF -DTOLVARO_SANITIZE=address $(DEMO_FLAGS) >/dev/null
	cmake --build build-asan -j$(JOBS)

# The threaded engine under ThreadSanitizer.
build-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTOLVARO_GUI=OFF -DTOLVARO_SANITIZE=thread $(DEMO_FLAGS) >/dev/null
	cmake --build build-tsan -j$(JOBS)

test-main: build
	cd build && ctest --output-on-failure -j2

test-asan: build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2

test-tsan: build-tsan
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j2 -L 'engine|tags|support'

test: test-main test-asan test-tsan

run: build
	tools/run-demo

# The Debian package (build-package/tolvaroplayer_<version>_<arch>.deb), built against the
# broadcaster's public addresses: never the demonstration build.
package: deps
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build build-package -j$(JOBS) --target TolvaroPlayer
	cd build-package && cpack

clean:
	rm -rf build build-asan build-tsan build-package
