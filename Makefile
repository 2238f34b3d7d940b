# Two commands do all set-up on a fresh Debian machine:
#   make demo   install dependencies, build, run the main job on the bundled example
#   make test   install dependencies, build, run every test
# More: make build | test-sanitize | bench | fuzz | format

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: deps build demo test test-sanitize bench fuzz format clean

deps:
	@scripts/install-deps

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: deps
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS)

# The demo needs the program only, not the tests: a first run is much shorter.
demo: deps
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS) --target ondrava
	@scripts/demo $(BUILD)/ondrava

test: build
	@ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# The same tests under AddressSanitizer + UndefinedBehaviorSanitizer. The page and
# desktop tests (label "page") ran once in `make test` and are not repeated here.
test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDRAVA_SANITIZE=ON \
	  -DONDRAVA_BENCH=OFF -DONDRAVA_DESKTOP=OFF -DONDRAVA_BROWSER_TESTS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure --no-tests=error -j $(JOBS) -LE page

bench: deps
	@bench/run

fuzz: deps
	@fuzz/run

format:
	@find engine app tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz build-bench
