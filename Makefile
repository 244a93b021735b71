# Varnik: `make run` builds and starts the app, `make test` builds and runs every test.
# Both install whatever this machine is missing first (scripts/setup).

PRESET ?= dev
JOBS ?= $(shell nproc)
WEB := web
HAVE_WEB := $(wildcard $(WEB)/package.json)
CHATSIM := tools/chatsim
HAVE_CHATSIM := $(wildcard $(CHATSIM)/package.json)
XVFB := xvfb-run -a -s "-screen 0 1920x1080x24"

.PHONY: all setup web web-check web-lint web-unit web-test build app app-testpage test test-build test-native fuzz fuzz-build run screens format clean

all: build

setup:
	@scripts/setup

# The front end is built first: the executable embeds web/dist.
web: setup
ifneq ($(HAVE_WEB),)
	npm --prefix $(WEB) run build
endif

web-check: web-lint web-unit

# The front end's lint and type check, and the simulator's (its tests load the front end's
# client): no time limit in them, one core each.
web-lint: setup
ifneq ($(HAVE_WEB),)
	npm --prefix $(WEB) run lint
	npm --prefix $(WEB) run typecheck
endif
ifneq ($(HAVE_CHATSIM),)
	npm --prefix $(CHATSIM) run typecheck
endif

# The front end's and the simulator's unit tests.
web-unit: setup
ifneq ($(HAVE_WEB),)
	npm --prefix $(WEB) run test
endif
ifneq ($(HAVE_CHATSIM),)
	npm --prefix $(CHATSIM) test
endif

build: web
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

# The front end in test mode with the rooms' development switch on (the rooms tab shows), into
# build/web-test; only the `testpage` executable embeds it.
web-test: setup
ifneq ($(HAVE_WEB),)
	cd $(WEB) && VITE_SHOW_ROOMS_TAB=1 npx vite build --mode test --outDir ../build/web-test --emptyOutDir
	cd $(WEB) && npx vite build -c vite.nodeplayer.config.ts --mode test --outDir ../build/web-test/nodeplayer
endif

# The executable with the test-mode front end (build/testpage/src/main/varnik): the rooms'
# screens and the rooms suite (VARNIK_BIN=… tests/e2e/run.sh tests/e2e/rooms.test.mjs).
app-testpage: web-test
	cmake --preset testpage
	cmake --build --preset testpage -j $(JOBS) --target varnik

# Only what `make run` needs: the front end and the executable, no tests or benchmarks.
app: web
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS) --target varnik

# Every test: the front end's lint, types and unit tests, the C++ tests (sanitizer build, with a
# second program embedding the test-mode front end for the rooms suite) with the end-to-end
# suite under Xvfb, then a short run of every fuzz target. The lint and type check, which have no
# time limits, run beside the builds (the sanitizer build, then the fuzz targets'); every step
# that waits on a clock (unit tests, end-to-end suites, the fuzz run) has the machine to itself.
test: setup
	$(MAKE) --no-print-directory -j 2 web-lint test-build
	$(MAKE) --no-print-directory web-unit
	$(MAKE) --no-print-directory test-native PRESET=ci
	fuzz/run_fuzz.sh build/fuzz

# What `make test` runs: both front ends, the sanitizer build and the fuzz targets.
test-build: web-test
	$(MAKE) --no-print-directory build PRESET=ci
	$(MAKE) --no-print-directory fuzz-build

# The gateway's input readers under libFuzzer (clang), each for FUZZ_SECONDS (20 by default),
# as many side by side as there are cores.
fuzz: fuzz-build
	fuzz/run_fuzz.sh build/fuzz

fuzz-build: setup
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

test-native:
	DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 \
	  $(XVFB) ctest --preset $(PRESET) -j $(JOBS)

# The app against the simulated chat service in demo mode (signed in after about two seconds),
# unless VARNIK_API_BASE names a chat service; Ctrl-C stops both.
run: app
	@scripts/run-app build/$(PRESET)/src/main/varnik

# A screenshot of every screen, light and dark, signed in to the demo world: build/screens/screens/.
# The rooms' screens come from the test-mode executable (the rooms tab is off in production).
screens: app app-testpage
	DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 \
	  VARNIK_TESTPAGE_BIN=build/testpage/src/main/varnik $(XVFB) node tools/screens/screens.mjs

format:
	find src tests bench tools -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i

clean:
	rm -rf build $(WEB)/dist
