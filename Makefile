# Entry points for people and CI. Each target installs what is missing first.
JOBS ?= $(shell nproc)
# The build runs make inside make; keep its output to what it builds.
MAKEFLAGS += --no-print-directory
DEV := build/dev
REL := build/release

.PHONY: deps run test bench build release examples package docs clean format

deps:
	@./tools/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build $(DEV) -j $(JOBS)

release: deps
	@cmake --preset release >/dev/null
	@cmake --build $(REL) -j $(JOBS)

# The programs a target runs, and only those, are built for it.
run: deps
	@cmake --preset release >/dev/null
	@cmake --build $(REL) -j $(JOBS) --target defusal quorvel-devserver
	@./tools/run-demo $(REL)

examples: deps
	@cmake --preset release >/dev/null
	@cmake --build $(REL) -j $(JOBS) --target quorvel-examples quorvel-devserver
	@./tools/run-examples $(REL)

# The Debian packages (defusal, quorvel-devserver, libquorvel-dev) of the
# release build, in build/release/packages.
package: release
	@cd $(REL) && cpack >/dev/null && ls -1 $(CURDIR)/$(REL)/packages/*.deb

# The API reference of the client's public headers, in build/release/docs/html.
docs: deps
	@cmake --preset release >/dev/null
	@cmake --build $(REL) --target docs

test: build
	@cd $(DEV) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: release
	@./tools/run-bench $(REL)

clean:
	rm -rf build

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i
