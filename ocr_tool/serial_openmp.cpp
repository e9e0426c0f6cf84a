// Tesseract parallelises its network with OpenMP, down to one parallel region per time step
// of every LSTM layer. On a small shared machine its threads make recognition several times
// slower, and even a team of one thread costs a system call (a futex wake at the closing
// barrier) per region: millions per document. These definitions, in the executable, take
// the place of libgomp's entry points that Tesseract calls, and run every region in the
// calling thread, in the order a single-thread team would. So recognition is single-threaded
// whatever the environment says, and the output is the same as with OMP_THREAD_LIMIT=1.
//
// omp_get_num_threads and omp_get_thread_num stay libgomp's: outside a team they answer 1
// and 0, so a loop split between the team's threads runs whole in this one.

namespace {

// The sections of the innermost `parallel sections` region still to run. libgomp's entry
// points carry no context, so this state is the calling thread's own; regions nest, so each
// one saves and restores the state of the region it runs in.
struct Sections {
    unsigned next = 1;
    unsigned count = 0;
};
thread_local Sections current_sections;

}  // namespace

extern "C" {

void GOMP_parallel(void (*fn)(void*), void* data, unsigned /*num_threads*/, unsigned /*flags*/) { fn(data); }

void GOMP_parallel_sections(void (*fn)(void*), void* data, unsigned /*num_threads*/, unsigned count,
                            unsigned /*flags*/) {
    const Sections outer = current_sections;
    current_sections = {1, count};
    fn(data);
    current_sections = outer;
}

// The number of the next section to run (from 1), or 0 when all have run.
unsigned GOMP_sections_next() {
    Sections& s = current_sections;
    return s.next <= s.count ? s.next++ : 0;
}

void GOMP_sections_end_nowait() {}

}  // extern "C"
