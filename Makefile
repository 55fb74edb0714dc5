# Quick start: `make demo` and `make test`. A bare `make` builds the five programs into build/.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
WEB_BUILD   ?= build-web
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 3
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local
MAKEFLAGS   += --no-print-directory

.PHONY: all deps test-deps windows-deps windows windows-configure test-windows lint-windows web-deps web-configure web test-web build configure lint test test-release test-sanitize fuzz-build fuzz fuzz-smoke bench demo install package clean

all: build

# Only the programs; the tests are built by `make test`.
build: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs

# mztape reads and writes audio through libsndfile, and carries a Z80 loader that pasmo assembles
# while building; the tests run Z80 code on libz80ex. A machine without them gets them from apt-get
# (through sudo when not root), so `make`, `make demo` and `make test` need no other set-up.
# The end of a recipe that has listed the Debian packages it lacks in $$missing.
apt_install_missing = [ -z "$$missing" ] || { \
	  echo "installing$$missing with apt-get"; \
	  as_root=; [ "$$(id -u)" = 0 ] || as_root=sudo; \
	  $$as_root apt-get update && $$as_root apt-get install -y $$missing; }

deps:
	@missing=; \
	pkg-config --exists sndfile 2>/dev/null || missing="$$missing pkg-config libsndfile1-dev"; \
	command -v pasmo > /dev/null 2>&1 || missing="$$missing pasmo"; \
	[ -f /usr/include/z80ex/z80ex.h ] || missing="$$missing libz80ex-dev"; \
	$(apt_install_missing)

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The programs' and libraries' sources through clang-tidy (checks in .clang-tidy), with the
# compile commands of the normal build; any finding fails. CMake lists the sources and folders
# from its list of programs. It takes seconds, so `make test` runs it first.
lint: SHELL := /bin/bash
lint: .SHELLFLAGS := -o pipefail -c
lint:
	$(MAKE) configure > /dev/null
	cmake --build $(BUILD) --target z80_images > /dev/null
	xargs -a $(BUILD)/lint-arguments.txt -d '\n' clang-tidy -p $(BUILD) --quiet 2>&1 | { grep -v -E '^[0-9]+ warnings? generated\.$$' || true; }

# Every test twice: the normal build with g++, then clang++ with AddressSanitizer and
# UndefinedBehaviorSanitizer; then the end-to-end tests once more against the Windows programs,
# run through wine; then against the web build's programs under node, and the page in Chromium.
test: lint test-release test-sanitize fuzz-smoke test-windows test-web

# lintian judges the Debian package in the tests; a machine without it gets it as `deps` does.
test-deps: deps
	@missing=; \
	command -v lintian > /dev/null 2>&1 || missing="$$missing lintian"; \
	$(apt_install_missing)

test-release: configure test-deps
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DMZ_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

# The Windows side of hostio/ through clang-tidy, with the cross build's compile commands and
# mingw-w64's C++ headers.
lint-windows: SHELL := /bin/bash
lint-windows: .SHELLFLAGS := -o pipefail -c
lint-windows: windows-configure
	cmake --build $(WINDOWS_BUILD) --target z80_images > /dev/null
	cxx=$$(dirname $$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name))/include/c++; \
	xargs -a $(WINDOWS_BUILD)/lint-arguments.txt -d '\n' clang-tidy -p $(WINDOWS_BUILD) --quiet \
	  --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-isystem$$cxx \
	  --extra-arg=-isystem$$cxx/x86_64-w64-mingw32 2>&1 | { grep -v -E '^[0-9]+ warnings? generated\.$$' || true; }

# The zip linked and packed once more must be the same bytes; then the test program of the normal
# build, pointed at the programs of the zip (see tests/windows_e2e.sh).
test-windows: windows configure lint-windows
	cmake --build $(BUILD) -j $(JOBS) --target mz_tests
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target mz_unit_tests
	bash tests/reproducible_zip.sh $(WINDOWS_BUILD)
	bash tests/windows_e2e.sh $(BUILD)/tests/mz_tests $(WINDOWS_BUILD)

# libFuzzer targets under clang++; `make fuzz` runs each for FUZZ_SECONDS, `make test` a short smoke.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DMZ_FUZZ=ON -DMZ_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# The recording's length of a 25 KiB program in each tape form, listing and tape decoding speed,
# mzbasic both ways on 64 KiB programs, and mztape decode as a whole process on a 20-minute
# recording, on an optimised build of its own; the same recording also by the web build under
# node and in the page.
bench: deps web
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DMZ_BENCH=ON -DMZ_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target listing_bench tape_decoder_bench mztape mzbasic_bench tape_lengths
	bash scripts/web_deps.sh --browser $(WEB_BUILD)/npm > /dev/null
	$(BENCH_BUILD)/tape_lengths
	$(BENCH_BUILD)/listing_bench
	$(BENCH_BUILD)/mzbasic_bench
	$(BENCH_BUILD)/tape_decoder_bench
	MZ_BENCH_WEB=$(WEB_BUILD) bash bench/mztape_bench.sh $(BENCH_BUILD)/mztape

# A build for another host: its deps script prints the folder of the libraries it built last;
# the build is configured against that folder, afresh when the folder changed.
#   $(call host-deps,SCRIPT,BUILD)   $(call host-configure,BUILD,PREFIX_VARIABLE,CMAKE_ARGUMENTS)
host-deps = @mkdir -p $(2) && bash $(1) > $(2)/deps-prefix.tmp && mv $(2)/deps-prefix.tmp $(2)/deps-prefix
define host-configure
	prefix=$$(tail -1 $(1)/deps-prefix); \
	grep -qsx "$(2):PATH=$$prefix" $(1)/CMakeCache.txt || rm -f $(1)/CMakeCache.txt; \
	PKG_CONFIG_LIBDIR=$$prefix/lib/pkgconfig cmake -S . -B $(1) -D$(2):PATH=$$prefix $(3)
endef

# Windows: every program cross-compiled with mingw-w64 into $(WINDOWS_BUILD)/, statically linked,
# and packed with the manual pages, README and licence into $(WINDOWS_BUILD)/mztools-VERSION-win64.zip.
# scripts/windows_deps.sh installs the cross compiler, wine and zip when they are missing, and
# cross-builds libsndfile with its codecs once into a cache in $$HOME/.cache/mztools.
windows-deps:
	$(call host-deps,scripts/windows_deps.sh,$(WINDOWS_BUILD))

windows-configure: windows-deps
	$(call host-configure,$(WINDOWS_BUILD),MZ_WINDOWS_PREFIX,-DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DMZ_TESTS=ON)

windows: windows-configure
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_zip

# The web (web/): every program in one page, $(WEB_BUILD)/site/index.html, built with Debian's
# emscripten. scripts/web_deps.sh installs emscripten when it is missing and builds libsndfile
# with its codecs for the web once into a cache in $$HOME/.cache/mztools.
web-deps:
	$(call host-deps,scripts/web_deps.sh,$(WEB_BUILD))

# Debian's emcc finds its JavaScript tools among Debian's node modules (NODE_PATH), also under a
# node that is not Debian's own.
web-configure: export NODE_PATH = /usr/share/nodejs
web-configure: web-deps
	$(call host-configure,$(WEB_BUILD),MZ_WEB_PREFIX,-DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DMZ_TESTS=OFF)

web: export NODE_PATH = /usr/share/nodejs
web: web-configure
	cmake --build $(WEB_BUILD) -j $(JOBS) --target site
	@echo "the page: $(WEB_BUILD)/site/index.html"

# The end-to-end tests of the normal build against the web build's programs under node
# (tests/wasm_e2e.sh), then the page in headless Chromium against the native programs
# (tests/web_page_test.js, with puppeteer-core from web/package-lock.json in $(WEB_BUILD)/npm).
test-web: web configure
	@start=$$(date +%s); \
	bash scripts/web_deps.sh --browser $(WEB_BUILD)/npm > /dev/null && \
	cmake --build $(BUILD) -j $(JOBS) --target mz_tests programs && \
	bash tests/wasm_e2e.sh $(BUILD)/tests/mz_tests $(WEB_BUILD)/node && \
	NODE_PATH=$(WEB_BUILD)/npm/node_modules node tests/web_page_test.js $(WEB_BUILD)/site/index.html $(BUILD) && \
	echo "the web's tests took $$(( $$(date +%s) - start )) s"

demo: build
	bash scripts/demo.sh $(BUILD)

# The programs into $(PREFIX)/bin and their manual pages into $(PREFIX)/share/man/man1;
# DESTDIR=/some/root stages the same tree below another root. Only what is installed is built,
# not the tests.
install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build $(BUILD) -j $(JOBS) --target programs manpages changelog
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# A Debian package of the same files, in $(BUILD)/dist. The umask is fixed, as the .deb's members
# take their modes from it: two builds of one commit give the same package.
package: build
	umask 022 && cmake --build $(BUILD) --target package
	@ls -1 $(BUILD)/dist/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(WINDOWS_BUILD) $(WEB_BUILD)
