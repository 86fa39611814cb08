# The two commands: `make play` builds and starts the game, `make test`
# builds and runs every test. Both install what they need on Debian 12.
# `make check` is the quick loop: the default build and its tests only.

SHELL := /bin/bash
HERE := $(dir $(lastword $(MAKEFILE_LIST)))
# Builds and tests use every core unless told otherwise (make test JOBS=2),
# with no more compilers at once than the free memory holds at 1 GiB each
# (the largest test files take 1.7 GiB under the sanitizers), and at least
# one. The free memory is read from MEMINFO, /proc/meminfo unless told.
ifeq ($(origin JOBS),undefined)
JOBS := $(shell $(HERE)tools/job-count.sh $$(nproc 2>/dev/null || echo 2) 1024 $(MEMINFO))
endif
# Many tests mostly wait (on Xvfb, on audio played in real time, on a child
# process), so twice as many run at once as there are jobs, but no more than
# the free memory holds at 512 MiB a test (the sanitizer builds' largest
# take a quarter of that).
ifeq ($(origin TEST_JOBS),undefined)
TEST_JOBS := $(shell $(HERE)tools/job-count.sh $$(( $(JOBS) * 2 )) 512 $(MEMINFO))
endif
# The stages run by a second make count with the same numbers.
export JOBS TEST_JOBS

# What building and playing need from Debian, and what only the tests, the
# checks and the package need besides.
PLAY_PACKAGES := cmake make g++ pkg-config \
	libsdl2-dev libsdl2-ttf-dev libfluidsynth-dev \
	fonts-dejavu-core timgm6mb-soundfont \
	libx11-dev libxext-dev libpng-dev
TEST_PACKAGES := binutils clang git clang-format \
	libgtest-dev libgmock-dev libbenchmark-dev \
	xvfb xfonts-base xauth xdotool x11-utils x11-xkb-utils desktop-file-utils \
	openbox sway wtype grim libdecor-0-plugin-1-cairo libwayland-dev \
	dpkg-dev file lintian appstream man-db imagemagick \
	mold libspeechd2 \
	icewm fluxbox

# A value as one shell word, whatever characters it holds.
quote = '$(subst ','\'',$(1))'

# Test targets that run audio threads, checked for data races.
TSAN_TARGETS ?= $(shell test -f .ci/tsan-targets && cat .ci/tsan-targets)

.PHONY: play test test-beside-soak check deps deps-play build format format-check fuzz install uninstall deb screenshots

# The packages of $(1) that are not installed.
missing = $(shell for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done)

# Installs the packages of $(1) that are missing.
define install-packages
	@missing="$(strip $(call missing,$(1)))"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update -q && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps-play:
	$(call install-packages,$(PLAY_PACKAGES))

deps: deps-play
	$(call install-packages,$(TEST_PACKAGES))

build: deps
	cmake --preset default -DMORVANTA_TESTS=ON -DMORVANTA_BENCH=ON
	cmake --build --preset default -j$(JOBS)

# A build tree already made with the tests keeps them; a fresh one for
# playing builds the game alone.
play: deps-play
	@if grep -qs '^MORVANTA_TESTS:BOOL=ON' build/default/CMakeCache.txt && [ -z "$(strip $(call missing,$(TEST_PACKAGES)))" ]; then \
	  cmake --preset default; \
	else \
	  cmake --preset default -DMORVANTA_TESTS=OFF -DMORVANTA_BENCH=OFF; \
	fi
	cmake --build --preset default --target morvanta -j$(JOBS)
	cd build/default/run && ./morvanta

format:
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs clang-format -i

format-check: deps
	git ls-files '*.cpp' '*.h' '*.hpp' | xargs clang-format --dry-run --Werror

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j$(JOBS) --target fuzzers
	FUZZ_JOBS=$${FUZZ_JOBS:-$(JOBS)} ./tools/run-fuzzers.sh build/fuzz

check: build
	ctest --preset default -j$(TEST_JOBS)

# The soak plays an hour of the game under the sanitizers, one core busy for
# minutes. It starts as soon as its own program is built; the rest of the
# sanitizer build and tests and the fuzzers run beside it, and its report
# follows theirs. Either failing fails the run. A test run writes the test
# lists it finds out of date when it starts, so the other run waits until the
# soak's has started its test.
SOAK_LOG := build/asan/soak.log

test: format-check build
	ctest --preset default -j$(TEST_JOBS)
	cmake --preset asan
	cmake --build --preset asan -j$(JOBS) --target soak_tests
	@rm -f $(SOAK_LOG); echo "Soak test started; its report follows the other checks."
	@ctest --preset asan -L '^soak$$' -V >$(SOAK_LOG) 2>&1 & soak=$$!; \
	while kill -0 $$soak 2>/dev/null && ! grep -qs 'Start ' $(SOAK_LOG); do sleep 1; done; \
	$(MAKE) --no-print-directory test-beside-soak; others=$$?; \
	echo "Waiting for the soak test to finish."; \
	wait $$soak; soaked=$$?; \
	cat $(SOAK_LOG); \
	exit $$(( others || soaked ))

test-beside-soak:
	cmake --build --preset asan -j$(JOBS)
	ctest --preset asan -j$(TEST_JOBS) -LE '^soak$$'
	@if [ -n "$(TSAN_TARGETS)" ]; then \
	  cmake --preset tsan && \
	  cmake --build --preset tsan -j$(JOBS) --target $(TSAN_TARGETS) && \
	  ctest --preset tsan -j$(TEST_JOBS); \
	fi
	$(MAKE) --no-print-directory fuzz

install: build
	DESTDIR=$(call quote,$(value DESTDIR)) cmake --install build/default $(if $(PREFIX),--prefix $(call quote,$(value PREFIX)),)

# Removes what the last install put in place.
uninstall:
	DESTDIR=$(call quote,$(value DESTDIR)) cmake -DMANIFEST=$(call quote,$(CURDIR)/build/default/install_manifest.txt) \
	  -P dist/uninstall.cmake

# The Debian package, from a build tree of its own made afresh, with the
# hardening flags Debian builds its packages with.
deb: deps
	rm -rf build/deb
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CFLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS) $$LDFLAGS" \
	cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANTA_WERROR=ON \
	  -DMORVANTA_TESTS=OFF -DMORVANTA_BENCH=OFF
	cmake --build build/deb -j$(JOBS)
	cd build/deb && cpack -G DEB
	@ls build/deb/morvanta_*.deb

# Redraws the screenshots and contact sheets in docs/ from the game as built.
screenshots: deps
	cmake --preset default
	cmake --build --preset default --target morvanta morvanta-assetgen -j$(JOBS)
	tools/screenshots.sh build/default
