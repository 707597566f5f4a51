# A thin driver over CMake: `make run` and `make test` are all a newcomer needs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Where the build will be installed (given to `make build`, kept by the build folder; /usr/local when
# never given); DESTDIR, if given, is put in front of it by `make install`; the separate build that
# `make package` uses; and extra arguments for every CMake configure step.
PREFIX        ?=
DESTDIR       ?=
PACKAGE_BUILD ?= build-package
CMAKE_ARGS    ?=

.PHONY: all setup configure build run test sanitize test-sanitize bench idle-cpu idle-wakeups fuzz \
        fuzz-merge fuzz-campaign fuzz-speed clean install install-strip uninstall package docs-pictures

all: build

# What the tests need on this machine: Debian packages (as root, or through sudo) and the npm modules
# from the lock file; without root or sudo, the command to give as root.
setup:
	scripts/setup.sh

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(PREFIX),-DCMAKE_INSTALL_PREFIX='$(PREFIX)') $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the viewer and the demo (and sjt, which builds the demo): no tests to wait for.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorin demo_subject
	cd $(BUILD)/demo && ../quorin

# A build without GoogleTest has no tests, and that must not pass for a success.
test: setup build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# make install [DESTDIR=/staging]: the programs, manual pages, completions, editors' grammars,
# documents and demo, as `make build [PREFIX=...]` made them for their prefix. It builds nothing (it
# says how when there is no finished build), so `sudo make install` leaves $(BUILD) yours.
# make install-strip: the same with the programs stripped of their symbols and debugging information.
install install-strip:
	@scripts/install.sh $@ '$(BUILD)' '$(PREFIX)' '$(DESTDIR)'

# Removes exactly what the last `make install` from $(BUILD) put in place (its install_record.txt),
# naming each file; give the same DESTDIR as the install.
uninstall:
	@scripts/install.sh $@ '$(BUILD)' '$(PREFIX)' '$(DESTDIR)'

# A Debian package of the same files under /usr, built apart from the test build and without tests,
# with the compiler and linker flags Debian builds its packages with (hardening included). The same
# tree gives the same bytes wherever and whenever it is built: the build folder is mapped out of the
# debugging information (which the build ID covers), and every time stamp is the last commit's
# unless SOURCE_DATE_EPOCH is given.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
PACKAGE_DATE = $${SOURCE_DATE_EPOCH:-$$(git log -1 --format=%ct 2>/dev/null)}
package:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	      -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS) -ffile-prefix-map=$(abspath $(PACKAGE_BUILD))=." \
	      -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
	      -DBUILD_TESTING=OFF -DQUORIN_DEBIAN_LAYOUT=ON $(CMAKE_ARGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target installed_files
	date=$(PACKAGE_DATE); test -n "$$date" || { echo "make package: no SOURCE_DATE_EPOCH and no git commit to take it from" >&2; exit 1; }; \
	cd $(PACKAGE_BUILD) && SOURCE_DATE_EPOCH=$$date cpack -G DEB

sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUORIN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-sanitize: setup sanitize
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# What a page change costs against a full repaint, page by page through the demo; the bytes against
# ncurses drawing the same screens (needs libncurses-dev when the build is configured); what each sjt
# export costs; what Graphviz takes to lay out sjt's maps; what the longest pages a subject can hold
# cost to show; what every sjt command costs on the worst files the format allows; what sjt html's
# site weighs against makeinfo's of the same text, and what one of its pages costs the browser at rest;
# how soon the viewer in a page is ready and how fast it answers a key, and the files every site
# shares against their budget; the html export and the sjt fuzz target's html inputs against main
# before the site ran the viewer itself (BASELINE);
# what publishing an archive of 1,000 and of 10,000 subjects costs, and its search in Chromium; how
# sjt serve answers while hundreds of clients trickle, stall and poll, and how soon a save reaches
# the open pages, of the demo and of a 10,000-subject archive.
# What an earlier commit measured beside this tree does: main before the site ran the viewer itself.
BASELINE ?= f47c5d1
bench: build
	$(BUILD)/render_cost $(BUILD)/demo/AUTO.SJT
	@test -x $(BUILD)/terminal_cost || { echo "bench: terminal_cost was not built: is libncurses-dev installed?"; exit 1; }
	$(BUILD)/terminal_cost $(BUILD)/demo $(BUILD)/quorin
	$(BUILD)/publish_cost $(BUILD)/sjt $(BUILD)/demo/AUTO.SJT 15 "$$(bench/baseline.sh $(BUILD) $(BASELINE) sjt)/sjt"
	$(BUILD)/map_layout $(BUILD)/sjt
	$(BUILD)/long_pages
	$(BUILD)/worst_files $(BUILD)/sjt
	bench/site_size.sh $(BUILD)/sjt $(BUILD)/demo/AUTO.SJT
	node bench/site_idle.mjs $(BUILD)/sjt $(BUILD)/demo/AUTO.SJT page6.html
	node bench/site_viewer.mjs $(BUILD)/sjt $(BUILD)/demo/AUTO.SJT
	JOBS=$(JOBS) bench/fuzz_html_speed.sh $(BUILD) $(BASELINE)
	bench/archive_cost.sh $(BUILD) $(JOBS)
	$(BUILD)/serve_load $(BUILD)/sjt $(BUILD)/demo/AUTO.SJT
	rm -rf $(BUILD)/bench-serve && $(BUILD)/make_archive 10000 $(BUILD)/bench-serve >/dev/null && \
	  { $(BUILD)/serve_load --archive $(BUILD)/sjt $(BUILD)/bench-serve; status=$$?; rm -rf $(BUILD)/bench-serve; exit $$status; }

# The README's picture of the demo's first page, drawn by sjt png.
docs-pictures: build
	$(BUILD)/sjt png $(BUILD)/demo/AUTO.SJT -o docs/demo-first-page.png

# Processor time while the viewer waits at a prompt (target: at most 0.1% of one core).
idle-cpu: build
	scripts/idle_cpu.sh $(BUILD)/quorin

# How often the viewer wakes while it waits for a key, beside programs that sleep in read().
idle-wakeups: build
	scripts/idle_wakeups.sh $(BUILD)/quorin
bench: idle-wakeups

# The fuzz targets for longer: make fuzz FUZZ_SECONDS=1800 FUZZ_JOBS=4
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
fuzz:
	JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_SECONDS) $(FUZZ_SECONDS) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Folds what the runs found into the corpora, keeping the fewest inputs that reach every feature.
fuzz-merge:
	JOBS=$(JOBS) scripts/fuzz.sh merge

# A campaign counted in executions: make fuzz-campaign FUZZ_TARGET=decoder FUZZ_EXECUTIONS=100000000
FUZZ_TARGET ?= sjt
FUZZ_EXECUTIONS ?= 10000000
FUZZ_WORKERS ?= 6
fuzz-campaign:
	JOBS=$(JOBS) scripts/fuzz_campaign.sh $(FUZZ_TARGET) $(FUZZ_EXECUTIONS) $(FUZZ_WORKERS)

# Executions per second of each fuzz target, one job each, from its corpus.
FUZZ_SPEED_SECONDS ?= 60
fuzz-speed:
	JOBS=$(JOBS) scripts/fuzz_speed.sh $(FUZZ_SPEED_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PACKAGE_BUILD)
