# Thin wrapper over CMake.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo clean

all: build

# KALDER_TESTS=ON is given every time: a build directory configured without the tests (the
# install route) would otherwise keep that setting, and `make test` would run stale tests.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
	  -DKALDER_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The demo: a fresh copy of examples/bbs in $(BUILD)/demo and one kalder run there.
# demo-again runs once more on the same tree, so the series in OUT moves up again.
.PHONY: demo-again
demo: build
	BUILD=$(BUILD) sh scripts/demo.sh

demo-again: build
	BUILD=$(BUILD) sh scripts/demo.sh --keep
