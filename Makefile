# make run    install what is missing, build the program alone, start it (build/memvela)
# make test   install what is missing, build and run every test, plain and under ASan/UBSan
# make bench  install what is missing, build the benchmarks in Release and run them
# make package          build the Debian package memvela_<version>_<arch>.deb here
# make check-windows    compile every source with a Windows branch for Windows (syntax only)

JOBS  ?= $(shell nproc)
CMAKE ?= cmake

.PHONY: deps build run test test-plain test-asan bench clean package check-windows

deps:
	@scripts/install-deps

build: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build -j$(JOBS)

# Only the program and what it links: the tests are built by `make test`.
run: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build -j$(JOBS) --target memvela
	./build/memvela

test-plain: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build -j$(JOBS)
	ctest --test-dir build --output-on-failure -j$(JOBS)

test-asan: deps
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMEMVELA_SANITIZE=ON
	$(CMAKE) --build build-asan -j$(JOBS)
	ctest --test-dir build-asan --output-on-failure -j$(JOBS)

test: check-windows test-plain test-asan

check-windows: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	scripts/check-windows build

package: build
	cd build && cpack -G DEB
	cp build/memvela_*.deb .

bench: deps
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMEMVELA_BUILD_TESTS=OFF -DMEMVELA_BUILD_BENCH=ON
	$(CMAKE) --build build-bench -j$(JOBS)
	scripts/run-benchmarks build-bench

clean:
	rm -rf build build-asan build-bench
	rm -f memvela_*.deb
