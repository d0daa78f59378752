# A short evening of the bot's life, as its scripts would drive it.
# Lines are: a command, then the text of its data buffer.

# Three players register.
addrec Alice
addrec Bob
addrec Carol
getnumrecs

# Bob changes his nick; the record keeps everything.
changename Robert Bob
getuindex robert
getuindex Bob

# The database goes to disk; a restart reads it back.
savedata
!unload 0
!load
getnumrecs

getuindex carol
