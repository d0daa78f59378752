# An evening of the bot's life, as its scripts drive it: players register,
# one game of Mafia is played and its statistics join the database, the
# ranking is redone and its top read, and the database is saved and read
# back after a restart. Lines are: a command, then the text of its data
# buffer; a line "=> CODE TEXT" says what the command before it answers.

# Four players register.
addrec Alice
addrec Bob
addrec Carol
addrec Dave
getnumrecs
=> 3 4

# Bob changes his nick; the record keeps everything.
changename Robert Bob
getuindex robert
=> 3 1
getuindex Bob
=> 3 -1

# A game starts: its statistics are kept in the game stat buffer, apart
# from the database, until the game is over.
cleart
addrect Alice
addrect Robert
addrect Carol
addrect Dave
# The roles: Alice and Carol are civilians, Robert the mafia, Dave the doctor.
incstatt Alice wasciv 1
incstatt Carol wasciv 1
incstatt Robert wasmaf 1
incstatt Dave wasdok 1
# The day's vote: Alice and Dave say yes, Carol no, and Robert is hanged.
incstatt Alice goloyes 1
incstatt Dave goloyes 1
incstatt Carol golono 1
incstatt Robert civkil 1
# The civilians win: everyone played a game, the winners score, the doctor
# who kept them alive most.
incstatt Alice numgames 1
incstatt Robert numgames 1
incstatt Carol numgames 1
incstatt Dave numgames 1
incstatt Alice numwin 1
incstatt Carol numwin 1
incstatt Dave numwin 1
incstatt Alice scores 10
incstatt Carol scores 10
incstatt Dave scores 15
incstatt Robert scores 2
# Nothing has reached the database yet.
getstat Dave scores
=> 3 0.000

# The game is over: concatt adds its statistics to the players' records,
# and the buffer is emptied for the next game.
concatt
cleart
getstat Dave scores
=> 3 15.000
getstat Robert wasmaf
=> 3 1.000

# The ranking is redone by scores and its top read: Dave first, then Alice
# and Carol with equal scores in the order they registered.
sort scores
getsortname 0
=> 3 Dave
getsortstat 0
=> 3 15.000
getsortname 1
=> 3 Alice
place Carol
=> 3 3
place Robert
=> 3 4

# The database goes to disk; a restart reads it back, ranking and all.
savedata
!unload 0
!load
getnumrecs
=> 3 4
getsortname 0
=> 3 Dave
getstat Carol numwin
=> 3 1.000
