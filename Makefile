# Entry points for people and CI. Each target installs what is missing first.
JOBS ?= $(shell nproc)
# The build runs make inside make; keep its output to what it builds.
MAKEFLAGS += --no-print-directory
DEV := build/dev
REL := build/release
FUZZ := build/fuzz
WEB := build/web
FUZZ_SECONDS ?= 60

.PHONY: deps deps-run run cluster test bench build release examples package docs clean format fuzz fuzz-build chaos web

# deps/: what running needs (run.txt), what building needs (build.txt) and
# what testing needs (test.txt). Playing and building take the first two;
# testing, benchmarks, fuzzing and the cluster take all three.
deps:
	@./tools/install-deps run build test

deps-run:
	@./tools/install-deps run build

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build $(DEV) -j $(JOBS)

release: deps-run
	@cmake --preset release >/dev/null
	@cmake --build $(REL) -j $(JOBS)

# The game for the browser (WebAssembly), in build/web/play; the reference
# service serves it at /play/.
web: deps-run
	@cmake --preset web >/dev/null
	@cmake --build $(WEB) -j $(JOBS) --target defusal

# The programs a target runs, and only those, are built for it. On a
# terminal the demo runs as a job of its own (set -m), so that its Ctrl-C
# reaches the demo, which ends normally, and not make, which would call it
# an error.
run: deps-run web
	@cmake --preset release >/dev/null
	@cmake --build $(REL) -j $(JOBS) --target defusal quorvel-devserver
	@if [ -t 0 ]; then set -m; fi; ./tools/run-demo $(REL)

# N services (default 3) on one throwaway PostgreSQL behind haproxy.
N ?= 3
cluster: deps
	@cmake --preset release >/dev/null
	@cmake --build $(REL) -j $(JOBS) --target quorvel-devserver
	@./tools/run-cluster $(N) $(REL)

examples: deps-run
	@cmake --preset release >/dev/null
	@cmake --build $(REL) -j $(JOBS) --target quorvel-examples quorvel-devserver
	@./tools/run-examples $(REL)

# The Debian packages (defusal, quorvel-devserver, libquorvel-client1,
# libquorvel-client-dev, quorvel-examples), built as Debian builds them
# (debian/, dpkg-buildpackage), in build/packages.
package: deps
	@JOBS=$(JOBS) ./tools/make-debs $(CURDIR)/build/packages

# The API reference of the client's public headers, in build/release/docs/html.
docs: deps-run
	@cmake --preset release >/dev/null
	@cmake --build $(REL) --target docs

# The fuzz targets' corpora and a short fuzz of each are part of the tests.
# Ends with the time of each stage (build, fuzz build, web build, tests).
test: deps
	@./tools/run-tests $(JOBS)

# Kills and faults at length: 1,000 kills of each kill test (QV_CHAOS_KILLS=N for another count),
# in shards that run at the same time (tools/run-chaos --help).
chaos: build
	@./tools/run-chaos $(DEV)

# A clang build of only what the fuzz targets need (tests/fuzz).
fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets

# Every fuzz target at once for FUZZ_SECONDS each; inputs tried and findings per target.
fuzz: fuzz-build
	@./tools/run-fuzz --seconds $(FUZZ_SECONDS) $(FUZZ)

bench: deps release web
	@./tools/run-bench $(REL)

clean:
	rm -rf build

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i
