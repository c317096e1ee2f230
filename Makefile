# Entry points for people and CI. Each target installs what is missing first.
JOBS ?= $(shell nproc)
# The build runs make inside make; keep its output to what it builds.
MAKEFLAGS += --no-print-directory
DEV := build/dev
REL := build/release

.PHONY: deps run test bench build release examples clean format chaos

deps:
	@./tools/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build $(DEV) -j $(JOBS)

release: deps
	@cmake --preset release >/dev/null
	@cmake --build $(REL) -j $(JOBS)

run: release
	@./tools/run-demo $(REL)

examples: release
	@./tools/run-examples $(REL)

test: build
	@cd $(DEV) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Kills and faults at length: 1,000 kills of each kill test (QV_CHAOS_KILLS=N for another count).
chaos: build
	@./tools/run-chaos $(DEV)

bench: release
	@./tools/run-bench $(REL)

clean:
	rm -rf build

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i
