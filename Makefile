# Every target installs what it needs first (a fast no-op once everything is there): build and
# run only what building and running need, test also the PostgreSQL server and Xvfb.
# make run ARGS="--server dbserver"   passes options on to Kundora.

ARGS ?=

.PHONY: all build program run test check stress format lint bench package install uninstall clean deps

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	bash scripts/build.sh release

# The program alone, without the tests and benchmarks.
program: deps
	bash scripts/build.sh release kundora

run: program
	build/kundora $(ARGS)

# build/kundora_<version>_amd64.deb, to install with apt install ./build/kundora_*.deb
package: deps
	bash scripts/package.sh

# Into /usr/local (PREFIX=...); make uninstall removes what it put there.
PREFIX ?= /usr/local
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

install: program
	$(SUDO) cmake --install build --prefix $(PREFIX) --strip

uninstall:
	@test -f build/install_manifest.txt || { echo "uninstall: nothing installed from build/"; exit 1; }
	xargs -d '\n' $(SUDO) rm -f -- < build/install_manifest.txt

# Both trees, the sanitizer one too: what CI runs.
test:
	bash scripts/run-tests.sh

# The optimised tree only, for the edit-compile-test loop.
check:
	bash scripts/run-tests.sh release

# Rewrites every C++ file that differs from .clang-format (Debian 12's clang-format 14); the
# tests fail on such a file.
format:
	bash scripts/install-deps.sh test
	bash scripts/format.sh

# clang-tidy (.clang-tidy) and clazy's Qt checks on every source file of build/, as the tests do.
lint:
	bash scripts/install-deps.sh test
	bash scripts/build.sh release
	bash scripts/lint.sh

# The long runs: fuzzing for minutes instead of seconds.
stress:
	bash scripts/stress.sh

bench:
	bash scripts/bench.sh

clean:
	rm -rf build build-asan build-fuzz
