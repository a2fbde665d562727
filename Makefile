# Set-up, build and test in one place. Every target installs what it needs first.
# The build settings live in CMakePresets.json, shared with IDEs: default, asan, fuzz, bench.
BUILD = build
export QT_QPA_PLATFORM ?= offscreen

.PHONY: all deps build package run demo demo-line screenshot translations test test-asan check-format format tidy bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake --preset default

build: deps $(BUILD)/CMakeCache.txt
	cmake --build --preset default

# The Debian package build/co2panel_<version>_<arch>.deb (CPack; dependencies from the binaries).
package: build
	cmake --build --preset default --target package

run: build
	unset QT_QPA_PLATFORM; $(BUILD)/co2panel

# The tool on a simulated sensor, in a folder of its own ($(BUILD)/demo); a real window.
demo: build
	unset QT_QPA_PLATFORM; scripts/demo.sh $(BUILD)

# A simulated line of three sensors on the demo folder's COM1 for co2ctl (scan, serve), no window;
# and a second one on the network, on a free port of 127.0.0.1, as behind a serial server.
demo-line: build
	scripts/demo_line.sh $(BUILD)

# docs/screenshot.png, docs/screenshot-record.png and docs/screenshot-en.png, taken on a virtual X
# display.
screenshot: build
	unset QT_QPA_PLATFORM; scripts/screenshot.sh $(BUILD) docs/screenshot.png docs/screenshot-record.png \
		docs/screenshot-en.png

# translations/*.ts after texts were wrapped, changed or removed in the sources (lupdate); the new
# ones are then translated in Qt Linguist: /usr/lib/qt6/bin/linguist translations/co2panel_en.ts
translations: deps $(BUILD)/CMakeCache.txt
	cmake --build --preset default --target update_translations

# The gates, then every test, then every test again under the sanitizers.
test: build check-format tidy
	ctest --preset default
	$(MAKE) test-asan

# The second pass of `make test`: the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the test that caused it.
build-asan/CMakeCache.txt: | deps
	cmake --preset asan

test-asan: deps build-asan/CMakeCache.txt
	cmake --build --preset asan
	ctest --preset asan

SOURCES = $(shell git ls-files '*.cpp' '*.h')

# The code as .clang-format lays it out; `make format` applies it.
check-format: deps
	@echo "clang-format: checking $(words $(SOURCES)) files"
	@clang-format --dry-run --Werror $(SOURCES)

format: deps
	clang-format -i $(SOURCES)

# .clang-tidy's checks over every source the build compiles.
tidy: build
	scripts/tidy.sh $(BUILD)

# The benchmarks against co2sim, libmodbus and mbpoll; writes bench/results.md. Not in `make test`.
# The round trip is also taken beside BENCH_BASE's build, in turns: the code before the one
# request engine, until a later change is the one to measure against.
BENCH_BASE ?= f9ab517
bench:
	@scripts/install-deps.sh mbpoll
	cmake --preset bench
	cmake --build --preset bench
	build-bench/co2bench --out bench/results.md
	bench/compare_builds.sh $(BENCH_BASE) build-bench/co2bench >> bench/results.md

# Every fuzz target for FUZZ_SECONDS each (clang-14, libFuzzer, ASan and UBSan); not part of `make test`.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh clang-14 libclang-rt-14-dev
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-bench
