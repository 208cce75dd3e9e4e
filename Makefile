# make run      - install what is missing, build, write the sample issue, start a program in it
# make test     - install what is missing, build, run every test
# make sanitize - the same tests in a build with ASan and UBSan (build-sanitize/)
BUILD ?= build
PROGRAM ?= menu_ega
# What `make run` passes by default: the viewer starts with no names (its picture chooser),
# the player plays the sample show; ARGS=... overrides.
RUN_ARGS_play := @demo.scr
ARGS ?= $(RUN_ARGS_$(PROGRAM))
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps build test run bench sanitize clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DVPC_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	cd $(BUILD)/issue && ../bin/$(PROGRAM) $(ARGS)

bench: build
	$(BUILD)/bin/platform_bench
	$(BUILD)/bin/player_bench

sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVPC_SANITIZE=ON -DVPC_WERROR=$(WERROR)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS) --timeout 900

clean:
	rm -rf $(BUILD) build-sanitize
