# Every target installs what it needs first (a fast no-op once everything is there): build and
# run only what building and running need, test also the PostgreSQL server and Xvfb.
# make run ARGS="--server dbserver"   passes options on to Kundora.

ARGS ?=

.PHONY: all build run test check bench clean deps

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	bash scripts/build.sh release

run: build
	build/kundora $(ARGS)

# Both trees, the sanitizer one too: what CI runs.
test:
	bash scripts/run-tests.sh

# The optimised tree only, for the edit-compile-test loop.
check:
	bash scripts/run-tests.sh release

bench:
	bash scripts/bench.sh

clean:
	rm -rf build build-asan
