# qvengine: make run (demo), make test (sanitizer build + all tests), make bench (benchmarks).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
ASAN_DIR := build/asan
DEMO_DIR := build/demo

.PHONY: deps configure-release run test test-release tsan bench bench-smoke fuzz release clean

deps:
	./scripts/install-deps.sh

configure-release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON

# Everything in Release, the benchmarks included.
release: configure-release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The demo needs the library and the command line only.
run: configure-release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target qvreport
	./scripts/demo.sh $(RELEASE_DIR) $(DEMO_DIR)

test: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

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
TSAN_SUITES := ^(TRelevo|TEscritorPaginas.*|TDocumentoRenderizable.*|TGeneradorPaginas|TMotorPaginacionSpool|TExportacionTabular|TQvEngineRun.*|TQvEngineLogicalDocuments|Progress|Value|TRenderizador|TSuperficiePdf|TDocumentoPdf|TDibujo.*|QvreportRender|QvreportRun.*|QvreportExamples)$$
TSAN_ENV := TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1"
tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_BUILD_TESTS=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target qvengine_tests qvreport
	cd $(TSAN_DIR) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_SUITES)'
	for e in invoice invoices labels report; do \
	  $(TSAN_ENV) $(TSAN_DIR)/qvreport run examples/$$e/template.json -d examples/$$e/data.json \
	    -o $(TSAN_DIR)/$$e.pdf --no-progress || exit 1; \
	done
	# A report large enough to spool from its first page, with the tables' data thread.
	python3 bench/table_report.py $(TSAN_DIR) 20000
	$(TSAN_ENV) $(TSAN_DIR)/qvreport run $(TSAN_DIR)/template.json -d $(TSAN_DIR)/data.json \
	  -o $(TSAN_DIR)/table-report.pdf --no-progress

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
fuzz: deps
	@command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed"; exit 1; }
	CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	# The project's own templates seed every harness: valid input reaches deeper code.
	rm -rf build/fuzz/seeds && mkdir -p build/fuzz/seeds build/fuzz/seeds-serializer
	for t in examples/*/template.json tests/golden/*/template.json; do \
	  cp "$$t" "build/fuzz/seeds/$$(echo "$$t" | tr / _)"; \
	done
	build/fuzz/tests/fuzz/SerializerSeeds build/fuzz/seeds-serializer examples/*/*.json tests/golden/*/*.json
	for f in JsonFuzz SerializerFuzz FormulaFuzz TemplateFuzz RunFuzz BarcodeFuzz; do \
	  seeds=build/fuzz/seeds; [ $$f = SerializerFuzz ] && seeds=build/fuzz/seeds-serializer; \
	  maxlen=$$( [ $$f = FormulaFuzz ] && echo $(FUZZ_MAX_LEN_FormulaFuzz) || { [ $$f = RunFuzz ] && echo $(FUZZ_MAX_LEN_RunFuzz) || echo 4096; } ); \
	  mkdir -p build/fuzz/corpus/$$f && build/fuzz/tests/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -timeout=60 -rss_limit_mb=4096 \
	    -max_len=$$maxlen -print_final_stats=1 build/fuzz/corpus/$$f $$seeds tests/fuzz/regressions/$$f || exit 1; \
	done

clean:
	rm -rf build
