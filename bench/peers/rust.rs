// A peer of the game for the benchmark: the same game as the Rust Book writes
// its guessing game, a line at a time with read_line, trim and parse, without
// the rand crate (the answer comes from the command line). bench.py puts the
// texts in place of the TEXT(...) marks before compiling it.
//
//   rust ANSWER < input > output
use std::io::{self, Write};

fn main() {
    let answer: i32 = std::env::args().nth(1).and_then(|a| a.parse().ok()).unwrap_or(1);
    let stdin = io::stdin();
    let mut out = io::stdout();
    let mut line = String::new();
    out.write_all(TEXT(range_prompt)).unwrap();
    out.flush().unwrap();
    stdin.read_line(&mut line).expect("Failed to read line");
    out.write_all(TEXT(start_notice)).unwrap();
    out.write_all(b"\n").unwrap();
    let mut count = 0;
    loop {
        line.clear();
        if stdin.read_line(&mut line).expect("Failed to read line") == 0 {
            std::process::exit(2);
        }
        let guess: i32 = match line.trim().parse() {
            Ok(num) => num,
            Err(_) => continue,
        };
        count += 1;
        if guess == answer {
            break;
        }
        out.write_all(if guess < answer { TEXT(too_small) } else { TEXT(too_big) }).unwrap();
        out.write_all(b"\n").unwrap();
    }
    out.write_all(TEXT(result_lead)).unwrap();
    out.write_all(count.to_string().as_bytes()).unwrap();
    out.write_all(TEXT(result_tail)).unwrap();
    out.write_all(b"\n").unwrap();
    out.write_all(TEXT(close_prompt)).unwrap();
    out.write_all(b"\n").unwrap();
    line.clear();
    stdin.read_line(&mut line).ok();
    std::process::exit(1);
}
