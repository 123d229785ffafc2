# qvengine: make run (demo), make test (sanitizer build + all tests), make bench (benchmarks).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
ASAN_DIR := build/asan
DEMO_DIR := build/demo

.PHONY: deps run test test-release tsan bench bench-smoke fuzz release clean cluster-test

deps:
	./scripts/install-deps.sh

# Everything in Release, the benchmarks included.
release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The demo needs the library and the command line only, and so only their packages.
run:
	./scripts/install-deps.sh run
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target qvreport
	./scripts/demo.sh $(RELEASE_DIR) $(DEMO_DIR)

test: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	# examples/host built against the install, through pkg-config and with add_subdirectory.
	ASAN_OPTIONS=detect_leaks=1 scripts/test-host.sh $(ASAN_DIR) $(JOBS)

# The renderer's and the page machinery's suites again in a Release build: its allocator
# reuses freed memory at once, as qvreport's does, where the sanitizers' quarantine would
# hide a stale address taken for a live one.
RELEASE_TEST_DIR := build/release-tests
RELEASE_SUITES := ^(TSuperficiePdf|TDocumentoPdf|TRenderizador|TDibujo.*|THtmlPango|TRegistro|TDocumentoRenderizable.*|TEscritorPaginas.*|TRelevo|TQvEngineRunSpool|LectoresIndependientes|Qvreport.*)$$
test-release: deps
	cmake -S . -B $(RELEASE_TEST_DIR) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON
	cmake --build $(RELEASE_TEST_DIR) -j $(JOBS) --target qvengine_tests qvreport
	cd $(RELEASE_TEST_DIR) && ctest --output-on-failure -j $(JOBS) -R '$(RELEASE_SUITES)'

# The threaded paths under ThreadSanitizer: the suites of the relay, the page spool and
# writer, the run's threads and the renderer, then the four examples drawn to PDF.
TSAN_DIR := build/tsan
TSAN_SUITES := ^(TRelevo|TTareasOrdenadas|TColaAcotada|QvreportBurst|QvreportDataStream|TEscritorPaginas.*|TDocumentoRenderizable.*|TGeneradorPaginas|TMotorPaginacionSpool|TExportacionTabular|TQvEngineRun.*|TQvEngineLogicalDocuments|TQvEngineHandedPages|Progress|Value|HashCongelado|TRenderizador|TSuperficiePdf|TDocumentoPdf|TDibujo.*|TRegistro|TEscrituraPdf|QvreportJsonAsMade.*|QvreportRender|QvreportRun.*|QvreportExamples)$$
TSAN_ENV := TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1"
tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_BUILD_TESTS=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target qvengine_tests qvreport
	cd $(TSAN_DIR) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_SUITES)'
	for e in invoice invoices labels report; do \
	  $(TSAN_ENV) $(TSAN_DIR)/qvreport run examples/$$e/template.json -d examples/$$e/data.json \
	    -o $(TSAN_DIR)/$$e.pdf --no-progress || exit 1; \
	done
	# Logical documents composed and drawn on three threads at once.
	rm -rf $(TSAN_DIR)/burst
	$(TSAN_ENV) $(TSAN_DIR)/qvreport run examples/invoices/template.json -d examples/invoices/data.json \
	  --burst $(TSAN_DIR)/burst --jobs 3 --no-progress
	# A report large enough to spool from its first page: to JSON with the tables' data
	# thread, to PDF drawn on a second thread while its pages are made.
	python3 bench/table_report.py $(TSAN_DIR) 20000
	for f in json pdf; do \
	  $(TSAN_ENV) $(TSAN_DIR)/qvreport run $(TSAN_DIR)/template.json -d $(TSAN_DIR)/data.json \
	    -o $(TSAN_DIR)/table-report.$$f --no-progress || exit 1; \
	done

# Four shards of a burst run by a single-node Slurm cluster on localhost (as root: the
# script installs slurm-wlm and munge when missing) must make the files of one run.
cluster-test:
	./scripts/install-deps.sh run
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target qvreport
	./scripts/cluster-test.sh $(RELEASE_DIR)/qvreport

bench: release
	$(RELEASE_DIR)/bench/qvengine_bench

# Every benchmark once, briefly: they build and run (CI), without measuring anything.
bench-smoke: release
	$(RELEASE_DIR)/bench/qvengine_bench --benchmark_min_time=0.001 >/dev/null

# Each harness runs for FUZZ_SECONDS (default 30) when clang is installed. The engine
# libraries are instrumented too; formulas may be long (nesting far past the bound).
FUZZ_SECONDS ?= 30
FUZZ_MAX_LEN_FormulaFuzz := 131072
FUZZ_MAX_LEN_RunFuzz := 131072
FUZZ_MAX_LEN_RenderFuzz := 1048576
# fontconfig's configuration lives as long as the process (the renderer's harness loads it).
FUZZ_ENV := LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
fuzz: deps
	@command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed"; exit 1; }
	CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	# The project's own templates seed every harness: valid input reaches deeper code.
	rm -rf build/fuzz/seeds build/fuzz/seeds-render build/fuzz/seeds-render-spool
	mkdir -p build/fuzz/seeds build/fuzz/seeds-serializer build/fuzz/seeds-render build/fuzz/seeds-render-spool
	for t in examples/*/template.json tests/golden/*/template.json docs/tutorial/*/template.json; do \
	  cp "$$t" "build/fuzz/seeds/$$(echo "$$t" | tr / _)"; \
	done
	build/fuzz/tests/fuzz/SerializerSeeds build/fuzz/seeds-serializer examples/*/*.json tests/golden/*/*.json
	# The renderer's harness starts from the documents those runs write, as JSON and spooled.
	for d in examples/* tests/golden/*; do \
	  [ -f "$$d/template.json" ] && [ -f "$$d/data.json" ] || continue; \
	  [ -f "$$d/expected-error.txt" ] || $(FUZZ_ENV) build/fuzz/qvreport run "$$d/template.json" -d "$$d/data.json" \
	    -o "build/fuzz/seeds-render/$$(echo "$$d" | tr / _).json" --no-progress || exit 1; \
	done
	build/fuzz/tests/fuzz/SerializerSeeds build/fuzz/seeds-render-spool build/fuzz/seeds-render/*.json
	for f in JsonFuzz SerializerFuzz FormulaFuzz TemplateFuzz RunFuzz BarcodeFuzz RenderFuzz \
	    RichTextRtfFuzz RichTextHtmlFuzz RichTextPlainFuzz RichTextInterpolationFuzz CheckFuzz; do \
	  seeds=build/fuzz/seeds; [ $$f = SerializerFuzz ] && seeds=build/fuzz/seeds-serializer; \
	  [ $$f = RenderFuzz ] && seeds="build/fuzz/seeds-render build/fuzz/seeds-render-spool"; \
	  case $$f in FormulaFuzz) maxlen=$(FUZZ_MAX_LEN_FormulaFuzz);; RunFuzz) maxlen=$(FUZZ_MAX_LEN_RunFuzz);; \
	    RenderFuzz) maxlen=$(FUZZ_MAX_LEN_RenderFuzz);; *) maxlen=4096;; esac; \
	  mkdir -p build/fuzz/corpus/$$f && $(FUZZ_ENV) build/fuzz/tests/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -timeout=60 -rss_limit_mb=4096 \
	    -max_len=$$maxlen -print_final_stats=1 build/fuzz/corpus/$$f $$seeds tests/fuzz/regressions/$$f || exit 1; \
	done

clean:
	rm -rf build
