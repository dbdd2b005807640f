# One command each; see README.md.
.PHONY: demo test check bench build clean dist

demo:
	scripts/demo.sh

test:
	scripts/test.sh

check:
	scripts/test.sh quick

bench:
	scripts/bench.sh

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j

dist:
	packaging/dist.sh

clean:
	rm -rf build
