" Quorin subject sources, which `sjt build` compiles into subject files.
autocmd BufRead,BufNewFile *.sjs set filetype=sjs
