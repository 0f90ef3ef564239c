# The two commands of the README:
#   make run ARGS='-type parquet -amount 1000000'   build and run the program
#   make test                                       build and run every test
# Both install what is missing first. PRESET picks the build (release, debug, asan, tsan).
PRESET ?= release
ARGS ?=
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: run test build deps readers clean

deps:
	@scripts/install-deps.sh

readers: deps
	@cd tests/readers && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; }

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@$(BUILD_DIR)/src/samplerows $(ARGS)

test: readers build
	@rm -rf $(BUILD_DIR)/parquet-artifacts
	@ctest --preset $(PRESET) $(CTEST_ARGS)

clean:
	rm -rf build
