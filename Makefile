# make run    install what is missing, build the program alone, start it (build/memvela)
# make test   install what is missing, build and run every test, plain and under ASan/UBSan (the plain
#             tree's checks beside the sanitizer tree: scripts/run-tests)
# make bench  install what is missing, build the benchmarks in Release and run them
# make bench-startup    only the start-up table: instructions of each row against its reference
# make package          build the Debian package memvela_<version>_<arch>.deb here
# make check-windows    compile every source with a Windows branch for Windows (syntax only)
# make fuzz   build the libFuzzer targets (in build-asan, clang) and run each for FUZZ_SECONDS
# make kill-test  KILL_TRIALS kills of a child in the middle of saving 100,000 entries
# make windows          the Windows build: dist-windows/Memvela/, Memvela-1.0-win64.zip and the installer
#                       Memvela-1.0-setup.exe (its first run builds Qt for Windows into ~/.cache/memvela,
#                       which takes long; not part of make test)
# make test-windows     the Windows build's unit tests and memvela.exe under Wine (not part of make test)
# make test-sync  three Syncthing instances on 127.0.0.1 and three windows under Xvfb share one list
# make test-sync-long  the same with SYNC_ROUNDS rounds of the clash and double-add trials (not in make test)

JOBS  ?= $(shell nproc)
CMAKE ?= cmake

.PHONY: deps build run test test-plain build-plain test-plain-run test-asan bench clean package check-windows fuzz fuzz-build fuzz-short \
	kill-test windows test-windows test-sync test-sync-long bench-startup

FUZZ_RUNS    ?= 3000
FUZZ_SECONDS ?= 300
KILL_TRIALS  ?= 500
SYNC_ROUNDS  ?= 10

# Each step of `make test` is timed (scripts/phase): the table of wall and CPU seconds ends its output.
PHASE  = scripts/phase
PHASES = build/make-test-phases.tsv

# MEMVELA_DEPS_DONE: set by scripts/run-tests once the packages are in, for its later steps.
deps:
	@[ -n "$${MEMVELA_DEPS_DONE:-}" ] || $(PHASE) packages scripts/install-deps

build: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build -j$(JOBS)

# Only the program and what it links: the tests are built by `make test`.
run: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build -j$(JOBS) --target memvela
	./build/memvela

# Each source is compiled once per tree and each test runs once: the plain tree builds the program and
# runs the checks of the program itself (end-to-end under Xvfb, install, package); the sanitizer tree
# builds and runs every GoogleTest program, unit and widget tests alike, but the few that the sanitizers
# only slow down (UNSANITIZED in tests/*/CMakeLists.txt), which the plain tree builds and runs instead.
test-plain: build-plain test-plain-run

build-plain: deps
	$(PHASE) "configure plain" $(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMVELA_UNIT_TESTS=OFF \
		-DMEMVELA_PROGRAM_CHECKS=ON
	$(PHASE) "build plain" $(CMAKE) --build build -j$(JOBS)

test-plain-run:
	$(PHASE) "test plain" ctest --test-dir build --output-on-failure -j$(JOBS)

# The sanitizer tree is built with clang 14, which compiles it in about half of g++'s time, and holds
# the fuzz targets too (target fuzzers, not part of its default build).
# A tree configured by gcc before is configured afresh: cmake's own switch of compilers drops the options.
ASAN_FORGET_GCC = grep -qs '^CMAKE_CXX_COMPILER:.*clang++-14' build-asan/CMakeCache.txt || rm -f build-asan/CMakeCache.txt
ASAN_CONFIGURE = $(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMEMVELA_SANITIZE=ON \
	-DMEMVELA_UNIT_TESTS=ON -DMEMVELA_PROGRAM_CHECKS=OFF -DMEMVELA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14

test-asan: deps
	@$(ASAN_FORGET_GCC)
	$(PHASE) "configure asan" $(ASAN_CONFIGURE)
	$(PHASE) "build asan" $(CMAKE) --build build-asan -j$(JOBS)
	$(PHASE) "test asan" ctest --test-dir build-asan --output-on-failure -j$(JOBS)

# The steps (scripts/run-tests: the plain tree's checks beside the sanitizer tree), then the table of
# their times, failed or not.
test:
	@mkdir -p build && rm -f $(PHASES)
	@MEMVELA_PHASES=$(CURDIR)/$(PHASES) MAKE="$(MAKE)" scripts/run-tests; \
		status=$$?; $(PHASE) --table $(PHASES); exit $$status

check-windows: deps
	$(PHASE) "configure plain" $(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(PHASE) check-windows scripts/check-windows build

windows:
	scripts/make-windows

test-windows:
	scripts/test-windows

package: build
	cd build && cpack -G DEB
	cp build/memvela_*.deb .

fuzz-build: deps
	@$(ASAN_FORGET_GCC)
	$(PHASE) "configure asan" $(ASAN_CONFIGURE)
	$(PHASE) "build fuzz" $(CMAKE) --build build-asan -j$(JOBS) --target fuzzers

fuzz-short: fuzz-build
	$(PHASE) fuzz-short scripts/run-fuzz build-asan -runs=$(FUZZ_RUNS)

fuzz: fuzz-build
	scripts/run-fuzz build-asan -max_total_time=$(FUZZ_SECONDS)

kill-test: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEMVELA_UNIT_TESTS=ON
	$(CMAKE) --build build -j$(JOBS) --target records_test
	MEMVELA_KILL_TRIALS=$(KILL_TRIALS) ./build/tests/records/records_test --gtest_filter='SaveUnderKill.*'

test-sync: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build -j$(JOBS) --target memvela
	tests/sync-e2e/run.sh build/memvela

test-sync-long: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build -j$(JOBS) --target memvela
	MEMVELA_SYNC_ROUNDS=$(SYNC_ROUNDS) tests/sync-e2e/run.sh build/memvela

bench: deps
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMEMVELA_BUILD_TESTS=OFF -DMEMVELA_BUILD_BENCH=ON
	$(CMAKE) --build build-bench -j$(JOBS)
	scripts/run-benchmarks build-bench

bench-startup: deps
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMEMVELA_BUILD_TESTS=OFF -DMEMVELA_BUILD_BENCH=ON
	$(CMAKE) --build build-bench -j$(JOBS) --target memvela minimal_window minimal_core
	RUNS=0 bash bench/startup.sh build-bench

clean:
	rm -rf build build-asan build-bench build-fuzz build-windows dist-windows
	rm -f memvela_*.deb Memvela-*-win64.zip Memvela-*-setup.exe
