// Settings of the allocator the command line links (jemalloc), read when it starts.
#ifdef QV_JEMALLOC_LINKED
// A large report's records fill tens of megabytes of fresh memory: on huge pages the
// kernel maps it with about a seventh of the page faults, which the run spends otherwise
// (some tenths of its time at 100,000 records). Memory freed is kept for the next pages
// rather than given back to the system and faulted in again: a run is one batch, and its
// peak is what it holds at once (a tenth faster at 100,000 records, the same peak).
// MALLOC_CONF in the environment still overrides this.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:always,dirty_decay_ms:-1,muzzy_decay_ms:-1";
}
#endif
