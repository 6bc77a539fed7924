B=/work/wt-linkperf/build/release
g++ -O2 -g -std=c++20 -I/work/wt-linkperf/src /tmp/phase/phase.cpp $B/src/loomer/libloomer_lib.a $B/src/zuobj/libzuobj.a $(ls $B/src/obj/libobj.a $B/src/base/libbase.a 2>/dev/null) -o /tmp/phase/phase
