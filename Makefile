# A thin driver over CMake: `make run` and `make test` are all a newcomer needs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup build run test sanitize test-sanitize bench idle-cpu fuzz clean docs-pictures

all: build

# What the tests need on this machine (Debian packages as root, npm modules from the lock file).
setup:
	scripts/setup.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/demo && ../quorin

test: setup build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUORIN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-sanitize: setup sanitize
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# What a page change costs against a full repaint, page by page through the demo.
bench: build
	$(BUILD)/render_cost $(BUILD)/demo/AUTO.SJT
	$(BUILD)/publish_cost $(BUILD)/sjt $(BUILD)/demo/AUTO.SJT

# The README's picture of the demo's first page, drawn by sjt png.
docs-pictures: build
	$(BUILD)/sjt png $(BUILD)/demo/AUTO.SJT -o docs/demo-first-page.png

# Processor time while the viewer waits at a prompt (target: at most 0.1% of one core).
idle-cpu: build
	scripts/idle_cpu.sh $(BUILD)/quorin

# The fuzz targets for longer: make fuzz FUZZ_SECONDS=1800 FUZZ_JOBS=4
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
fuzz:
	scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
