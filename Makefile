# Every target installs what it needs first (a fast no-op once everything is there): build and
# run only what building and running need, test also the PostgreSQL server and Xvfb.
# make run ARGS="--server dbserver"   passes options on to Kundora.

ARGS ?=

.PHONY: all build run test bench clean deps

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	bash scripts/build.sh release

run: build
	build/kundora $(ARGS)

test:
	bash scripts/run-tests.sh

bench:
	bash scripts/bench.sh

clean:
	rm -rf build build-asan
