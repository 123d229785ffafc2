// Settings of the allocator the command line links (jemalloc), read when it starts.
#ifdef QV_JEMALLOC_LINKED
// Memory freed is kept for the next pages rather than given back to the system and
// faulted in again: a run is one batch, and its peak is what it holds at once. On regular
// pages: with pages drawn or written while the run goes, memory is reused as it is freed,
// and huge pages cost more to fault in than they save (a tenth of the time at 100,000
// records, and a fifth of the peak). MALLOC_CONF in the environment still overrides this.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "dirty_decay_ms:-1,muzzy_decay_ms:-1";
}
#endif
