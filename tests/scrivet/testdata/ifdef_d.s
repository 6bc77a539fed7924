#ifdef A
#taken
#else
#nottaken
#endif
